/*
 * Turns INI text into a document or into settings in one call, and gives folder tests a temporary
 * directory. Read goes through Parse and lays the file's settings over the given start values.
 */
#pragma once
// Configuration tests: parsing and reading INI text, and a temporary folder.
#include "config/config.h"
#include "support/files.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <unistd.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// GoogleTest finds this by argument-dependent lookup, so it must stay in QString's own namespace,
// the global one.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace config_test {

inline IniDocument Parse(const QByteArray& text)
{
    IniDocument doc;
    doc.parse(text);
    return doc;
}

// start is a copy, so the caller's values stay as they were; out may be null.
inline ConfigValues Read(const QByteArray& text, ConfigResult* out = nullptr, ConfigValues start = {}, int widthLimit = 2000)
{
    ConfigResult result;
    ReadConfigValues(Parse(text), start, result, widthLimit);
    if (out)
        *out = result;
    return start;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files.
class ConfigFolderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.path() + "/" + name; }
};

}  // namespace config_test

using namespace config_test;
