// A minimal GStreamer plugin file that stands in for the player's own decoder "pendrix" in tests:
// one element, an identity that claims MPEG audio, registered as "marvolintestdec".
#define PACKAGE "marvolin"
#include <gst/gst.h>

namespace {
gboolean PluginInit(GstPlugin* plugin)
{
    GstElementFactory* identity = gst_element_factory_find("identity");
    if (!identity)
        return FALSE;
    const GType type = gst_element_factory_get_element_type(identity);
    gst_object_unref(identity);
    return gst_element_register(plugin, "marvolintestdec", GST_RANK_MARGINAL, type);
}
} // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, pendrix,
                  "Stand-in for the player's own decoders", PluginInit, "1.0", "GPL", "marvolin",
                  "https://marvolin.tovrand.com/")
