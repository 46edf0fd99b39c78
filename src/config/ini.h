#pragma once
// INI documents: parsing that keeps what it does not understand, reading and
// writing keys, and loading and saving whole files safely.
//
// The files are INI text: "[Section]" lines open sections, "Key=Value" lines
// set keys. Section and key names are compared without regard to ASCII case;
// values are taken as they are (no quotes, no escapes), with surrounding
// spaces removed on reading. Lines the document does not understand are kept
// byte for byte when the file is written back.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// INI document

class IniDocument {
public:
    // Parses INI text. Never fails: lines that are neither section headers
    // nor "key=value" are kept as they are.
    void parse(const QByteArray& text);
    // The document as file content ("\n" line ends).
    QByteArray serialize() const;

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    // Section names in file order (the first spelling of each).
    QStringList sections() const;
    // Key names of a section in file order.
    QStringList keys(const QString& section) const;

    // Readers: the default for a missing section or key.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // A value that is not a whole decimal number in 32 bits gives the default.
    std::int32_t readInteger(const QString& section, const QString& key, std::int32_t def) const;
    // The same in 64 bits.
    std::int64_t readInt64(const QString& section, const QString& key, std::int64_t def) const;
    // True exactly when the value starts with "1"; a missing or empty value
    // gives the default.
    bool readBool(const QString& section, const QString& key, bool def) const;

    // Writers: an existing key keeps its place (and spelling) and gets the
    // new value; a new key is added after the last key of its section; a new
    // section is added at the end of the document. Line breaks in a value
    // are replaced by spaces, so a value can never start a new line.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, std::int64_t value);
    void writeBool(const QString& section, const QString& key, bool value);

    // Removes every section of that name with all its lines.
    void eraseSection(const QString& section);

private:
    struct Line {
        QByteArray raw;    // the line as read (without line end)
        bool isKey = false;
        QByteArray key;    // trimmed, as spelled in the file
        QByteArray value;  // trimmed
    };
    struct Section {
        QByteArray name;    // trimmed; empty for the lines before the first section
        bool hasHeader = false;
        QByteArray header;  // the header line as read
        std::vector<Line> lines;
        QHash<QByteArray, int> keyIndex;  // lower-case key -> first line
    };

    const Line* find(const QString& section, const QString& key) const;
    Section& sectionFor(const QString& section);
    void rebuildSectionIndex();

    std::vector<Section> sections_;
    QHash<QByteArray, int> sectionIndex_;  // lower-case name -> first section
};

// Largest file the reader accepts.
constexpr qint64 ConfigMaxFileSize = 32 * 1024 * 1024;

enum class ConfigStatus {
    Ok,
    Missing,     // reader: no such file; every default applied
    Unreadable,  // the file exists but cannot be read; nothing changed
    Unwritable,  // writer: the file could not be written; it is unchanged
};

struct ConfigResult {
    ConfigStatus status = ConfigStatus::Ok;
    // For Unreadable and Unwritable: the text to show the user.
    QString message;
    // Parts of the file that were cut or ignored (shown at most as a hint).
    QStringList warnings;
    // Reader: the calibration table stopped at this row (the first row with
    // a missing key).
    int calTableStopRow = 0;
    // Reader: CalCurve was replaced from the file.
    bool calibrationRead = false;

    bool ok() const { return status == ConfigStatus::Ok || status == ConfigStatus::Missing; }
};

// Loads a file into a document. Missing: empty document and status Missing.
ConfigResult LoadIniFile(const QString& fileName, IniDocument& doc);
// Saves a document atomically: a temporary file in the same folder is
// written, flushed and renamed over the file, so a failure leaves the old
// file whole and reports the system's text (a full disk says so). An
// existing file keeps its mode and group (and, for root, its owner); one
// without any write permission is refused, root included. The rename gives
// the file a new inode, so other hard links keep the old content.
ConfigResult SaveIniFile(const QString& fileName, const IniDocument& doc);

