// main() for the test programs: every run gets a fresh private home (settings, runtime folder,
// data and cache) in a temporary folder, set before Qt reads any of it.
#pragma once

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace testsupport {
// The temporary home of this test run; valid for the whole run.
inline QTemporaryDir& Home()
{
    static QTemporaryDir home;
    return home;
}

inline void PrepareHome()
{
    const QString root = Home().path();
    const char* const names[] = {"config", "runtime", "data", "cache"};
    for (const char* name : names)
        QDir(root).mkpath(QString::fromLatin1(name));
    ::chmod(QFile::encodeName(root + QStringLiteral("/runtime")).constData(), 0700);
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
}

// Folder of the built executable and the source tree, from the test's environment.
inline QString BuildDir()
{
    return QFile::decodeName(qgetenv("MARVOLIN_BUILD_DIR"));
}
inline QString SourceDir()
{
    return QFile::decodeName(qgetenv("MARVOLIN_SOURCE_DIR"));
}
} // namespace testsupport

#define MARVOLIN_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        testsupport::PrepareHome();                                                                \
        QApplication app(argc, argv);                                                              \
        QApplication::setQuitOnLastWindowClosed(false);                                            \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
