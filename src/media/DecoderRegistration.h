// The player's own decoders take part only while the player builds an MPEG or DVD pipeline.
// They are GStreamer plugin files in the decoder folder; "registering" one loads it and ranks
// its elements above the system's, "unregistering" ranks them out of automatic use. A file
// that is missing is skipped. Rank changes take effect at once: no waiting is needed.
#pragma once

#include <QString>

class DecoderRegistration {
public:
    // GStreamer finds a plugin's entry point by its file name, hence the "libgst" names.
    static constexpr const char* kQuadrel = "libgstquadrel.so";
    static constexpr const char* kOstrina = "libgstostrina.so";
    static constexpr const char* kPendrix = "libgstpendrix.so";

    explicit DecoderRegistration(const QString& folder) : mFolder(folder) {}

    // For MPEG paths only (1); anything else does nothing (0).
    int RegisterDecoders(const QString& path) const;
    int UnregisterDecoders(const QString& path) const;
    int RegisterDvdDecoders() const;
    int UnregisterDvdDecoders() const;

private:
    void Register(const char* file, bool on) const;

    QString mFolder;
};
