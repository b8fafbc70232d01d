/*
 * Switches decoder plugins in and out of GStreamer's automatic choice by loading each file and
 * changing the rank of its features in the process-wide registry. The public methods differ only
 * in which files they switch and whether the path must be MPEG.
 */
#include "media/DecoderRegistration.h"

#include "media/MediaKinds.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <gst/gst.h>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

void DecoderRegistration::Register(const char* file, bool on) const
{
    // The file is loaded even when it is to be switched off, as its features must be in the
    // registry to be ranked.
    const QString path = QDir(mFolder).filePath(QString::fromLatin1(file));
    if (!QFileInfo(path).isFile())
        return;
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(QFile::encodeName(path).constData(), &error);
    if (!plugin) {
        qCWarning(lcMedia) << "decoder" << path
                           << "does not load:" << (error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    GList* features =
        gst_registry_get_feature_list_by_plugin(gst_registry_get(), gst_plugin_get_name(plugin));
    for (GList* item = features; item; item = item->next)
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(item->data),
                                    on ? GST_RANK_PRIMARY + 100 : GST_RANK_NONE);
    gst_plugin_feature_list_free(features);
    gst_object_unref(plugin);
}

int DecoderRegistration::RegisterDecoders(const QString& path) const
{
    if (!IsMpegFile(path))
        return 0;
    Register(kPendrix, true);
    Register(kQuadrel, false);
    Register(kOstrina, true);
    // 1 means the path was MPEG, not that a decoder was loaded.
    return 1;
}

int DecoderRegistration::UnregisterDecoders(const QString& path) const
{
    if (!IsMpegFile(path))
        return 0;
    // kQuadrel needs no call here: RegisterDecoders already ranks it out.
    Register(kPendrix, false);
    Register(kOstrina, false);
    return 1;
}

int DecoderRegistration::RegisterDvdDecoders() const
{
    Register(kQuadrel, false);
    Register(kOstrina, true);
    return 1;
}

int DecoderRegistration::UnregisterDvdDecoders() const
{
    Register(kOstrina, false);
    return 1;
}
