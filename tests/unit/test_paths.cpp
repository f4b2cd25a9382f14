#include "Paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavrel;

namespace {

TEST(ExpandEnvironment, ReplacesKnownNamesOnly)
{
    qputenv("KV_A", "/data");
    qputenv("KV_PCT", "50%");
    qunsetenv("KV_UNSET");
    struct Row {
        const char *in;
        const char *out;
    };
    const Row rows[] = {
        {"%KV_A%/kavrel_messages.txt", "/data/kavrel_messages.txt"},
        {"%KV_UNSET%/x", "%KV_UNSET%/x"},
        {"%KV_UNSET%%KV_A%", "%KV_UNSET%/data"},
        {"100% sure", "100% sure"},
        {"%KV_PCT%KV_A%", "50%KV_A%"}, // the scan goes on after the inserted value
        {"%%", "%%"},
        {"plain", "plain"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ExpandEnvironment(r.in), QString(r.out)) << r.in;
}

TEST(PerUserFolder, FromKavrelHomeWithTrailingSlash)
{
    qputenv("KAVREL_HOME", "/tmp/some/../kavrel-home");
    EXPECT_EQ(perUserFolder(), "/tmp/kavrel-home/");
    qunsetenv("KAVREL_HOME");
    EXPECT_TRUE(perUserFolder().endsWith("/Kavrel R72/"));
}

TEST(LogMirror, AppendsLinesToAFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/log.txt";
    {
        auto mirror = logMirrorFor(path);
        ASSERT_TRUE(mirror);
        mirror("one");
        mirror("two");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("one\ntwo\n"));
    EXPECT_FALSE(logMirrorFor(""));
    EXPECT_FALSE(logMirrorFor(dir.path() + "/missing/dir/log.txt"));
}

} // namespace
