/*
 * Holds an INI file as sections of raw lines, so that a changed setting leaves the rest of the
 * text in place, and loads and saves such files. parse splits the text and builds two kinds of
 * index, section name to section and key to line, which the read and write methods use for their
 * lookups. Write methods change the raw line together with the parsed value, because serialize
 * puts out the raw lines alone. LoadIniFile and SaveIniFile wrap parse and serialize with size,
 * permission and error checks, and saving replaces the old file only after the new data has been
 * written in full.
 */
#include "config/ini.h"

#include "shared/format.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lookups fold the name in the same way as the indexes do, on UTF-8 bytes, so that "Gain" and
// "GAIN" find the same entry.
QByteArray Lower(const QString& s) { return s.toUtf8().toLower(); }

// A line break inside a value would split it on the next parse, and the second part could even be
// taken for a section header. "a\nb" is therefore stored as "a b".
QByteArray OneLine(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

bool IsBlank(const QByteArray& raw) { return raw.trimmed().isEmpty(); }

}  // namespace

// ---------------------------------------------------------------------------
// IniDocument

void IniDocument::parse(const QByteArray& text)
{
    sections_.clear();
    // Index 0 is this section without a header, which gives the loop below a back() to add lines
    // to before the first header comes.
    sections_.emplace_back();  // lines before the first section
    const QList<QByteArray> lines = text.split('\n');
    // Text that ends in a line break splits into one empty piece too many: "a\nb\n" gives three
    // pieces, of which two are lines. Dropping it keeps a blank line from being added with every
    // save.
    const qsizetype count = (!lines.isEmpty() && lines.back().isEmpty()) ? lines.size() - 1 : lines.size();
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray raw = lines[i];
        // The carriage return of a CRLF file is dropped, and serialize ends lines with a plain
        // line feed.
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QByteArray t = raw.trimmed();
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            Section s;
            // "[ Strip ]" is found under the name "Strip", while the header line itself is kept as
            // it was written.
            s.name = t.mid(1, t.size() - 2).trimmed();
            s.hasHeader = true;
            s.header = raw;
            sections_.push_back(std::move(s));
            continue;
        }
        Line line;
        line.raw = raw;
        // The first "=" divides the line, so "Name=a=b" has the key "Name" and the value "a=b". A
        // line without one is kept as plain text.
        const qsizetype eq = raw.indexOf('=');
        if (eq >= 0) {
            line.isKey = true;
            line.key = raw.left(eq).trimmed();
            line.value = raw.mid(eq + 1).trimmed();
        }
        sections_.back().lines.push_back(std::move(line));
    }
    // The first occurrence of a key is the one read and written.
    for (Section& s : sections_) {
        s.keyIndex.clear();
        for (int i = 0; i < int(s.lines.size()); ++i)
            if (s.lines[i].isKey && !s.keyIndex.contains(s.lines[i].key.toLower()))
                s.keyIndex.insert(s.lines[i].key.toLower(), i);
    }
    rebuildSectionIndex();
}

// Has to run whenever sections are removed, because the index holds positions in sections_. Of
// several sections with one name the first wins, and lines before the first header have no entry,
// so they cannot be read by name.
void IniDocument::rebuildSectionIndex()
{
    sectionIndex_.clear();
    for (int i = 0; i < int(sections_.size()); ++i)
        if (sections_[i].hasHeader && !sectionIndex_.contains(sections_[i].name.toLower()))
            sectionIndex_.insert(sections_[i].name.toLower(), i);
}

// Lines that were not written to come out with their own spacing, and each ends in a line feed,
// the last one included.
QByteArray IniDocument::serialize() const
{
    QByteArray out;
    for (const Section& s : sections_) {
        if (s.hasHeader)
            out += s.header + '\n';
        for (const Line& l : s.lines)
            out += l.raw + '\n';
    }
    return out;
}

bool IniDocument::sectionExists(const QString& section) const { return sectionIndex_.contains(Lower(section)); }

bool IniDocument::valueExists(const QString& section, const QString& key) const
{
    return find(section, key) != nullptr;
}

QStringList IniDocument::sections() const
{
    QStringList names;
    // A repeated section is listed once, since the index points at its first occurrence only.
    for (int i = 0; i < int(sections_.size()); ++i)
        if (sections_[i].hasHeader && sectionIndex_.value(sections_[i].name.toLower(), -1) == i)
            names.append(QString::fromUtf8(sections_[i].name));
    return names;
}

QStringList IniDocument::keys(const QString& section) const
{
    QStringList names;
    const int si = sectionIndex_.value(Lower(section), -1);
    if (si < 0)
        return names;
    // Keys come in file order. One that occurs twice is listed twice, although reading and writing
    // use the first.
    for (const Line& l : sections_[si].lines)
        if (l.isKey)
            names.append(QString::fromUtf8(l.key));
    return names;
}

// Returns nullptr when either the section or the key is absent. The pointer leads into the
// section's vector, so it must not be kept across a write or an erase.
const IniDocument::Line* IniDocument::find(const QString& section, const QString& key) const
{
    const int si = sectionIndex_.value(Lower(section), -1);
    if (si < 0)
        return nullptr;
    const Section& s = sections_[si];
    const int li = s.keyIndex.value(Lower(key), -1);
    return li < 0 ? nullptr : &s.lines[li];
}

QString IniDocument::readString(const QString& section, const QString& key, const QString& def) const
{
    const Line* l = find(section, key);
    // A key that is present but empty gives an empty string, not the default.
    return l ? QString::fromUtf8(l->value) : def;
}

std::int32_t IniDocument::readInteger(const QString& section, const QString& key, std::int32_t def) const
{
    const Line* l = find(section, key);
    std::int32_t v = 0;
    // A missing key and a value that cannot be converted both give the default, and the caller
    // cannot tell them apart.
    return (l && valmo::TryStrToInt(l->value.toStdString(), v)) ? v : def;
}

std::int64_t IniDocument::readInt64(const QString& section, const QString& key, std::int64_t def) const
{
    const Line* l = find(section, key);
    std::int64_t v = 0;
    return (l && valmo::TryStrToInt64(l->value.toStdString(), v)) ? v : def;
}

bool IniDocument::readBool(const QString& section, const QString& key, bool def) const
{
    const Line* l = find(section, key);
    if (!l || l->value.isEmpty())
        return def;
    // Only the first character counts: "1" and "10" are true, "0" and "true" are false.
    return l->value.front() == '1';
}

// Finds the section or appends it at the end of the document. The reference it returns is good
// until sections_ changes again, since adding a section can move the others in memory.
IniDocument::Section& IniDocument::sectionFor(const QString& section)
{
    const int si = sectionIndex_.value(Lower(section), -1);
    if (si >= 0)
        return sections_[si];
    // A document that was never parsed has no sections at all, not even the one without a header.
    if (sections_.empty())
        sections_.emplace_back();
    // A blank line between the previous content and the new section.
    const Section& last = sections_.back();
    const bool empty = !last.hasHeader && last.lines.empty() && sections_.size() == 1;
    if (!empty) {
        // A header with no lines under it does not end blank, so it gets the separating line too.
        // In an empty document no line is added, and the file starts with the header.
        const bool endsBlank = last.lines.empty() ? !last.hasHeader : IsBlank(last.lines.back().raw);
        if (!endsBlank)
            sections_.back().lines.push_back(Line{});
    }
    Section s;
    s.name = OneLine(section).trimmed();
    s.hasHeader = true;
    s.header = '[' + s.name + ']';
    sections_.push_back(std::move(s));
    // Appending moves no other section, so one new entry is enough and the index need not be
    // rebuilt.
    sectionIndex_.insert(sections_.back().name.toLower(), int(sections_.size()) - 1);
    return sections_.back();
}

void IniDocument::writeString(const QString& section, const QString& key, const QString& value)
{
    Section& s = sectionFor(section);
    const QByteArray v = OneLine(value).trimmed();
    const int li = s.keyIndex.value(Lower(key), -1);
    if (li >= 0) {
        Line& l = s.lines[li];
        l.value = v;
        // The raw line is rebuilt, so "Gain = 5" becomes "Gain=7". The key keeps the spelling it
        // has in the file, whatever case the caller used.
        l.raw = l.key + '=' + v;
        return;
    }
    Line l;
    l.isKey = true;
    l.key = OneLine(key).trimmed();
    l.value = v;
    l.raw = l.key + '=' + v;
    // After the last key of the section (or its last non-blank line), so
    // blank lines and other text that close the section stay behind it.
    int at = int(s.lines.size());
    // With the lines "Top=1", "Left=2" and a blank one, at goes from 3 down to 2, and the new key
    // lands before the blank line.
    while (at > 0 && !s.lines[at - 1].isKey)
        --at;
    // No key in the section: the new one goes after its last text line, or first when there are
    // only blank lines.
    if (at == 0) {
        at = int(s.lines.size());
        while (at > 0 && IsBlank(s.lines[at - 1].raw))
            --at;
    }
    for (auto it = s.keyIndex.begin(); it != s.keyIndex.end(); ++it)
        if (it.value() >= at)
            ++it.value();
    s.lines.insert(s.lines.begin() + at, std::move(l));
    // The key is taken from the inserted line because l has been moved from.
    s.keyIndex.insert(s.lines[at].key.toLower(), at);
}

void IniDocument::writeInteger(const QString& section, const QString& key, std::int64_t value)
{
    writeString(section, key, QString::fromStdString(valmo::IntToStr(value)));
}

void IniDocument::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Removes every section of that name, not just the indexed one; otherwise a repeated section would
// come to light and be read in its place. Comments inside the section go with it.
void IniDocument::eraseSection(const QString& section)
{
    const QByteArray name = Lower(section);
    sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                   [&](const Section& s) { return s.hasHeader && s.name.toLower() == name; }),
                    sections_.end());
    rebuildSectionIndex();
}

ConfigResult LoadIniFile(const QString& fileName, IniDocument& doc)
{
    ConfigResult result;
    // The document is emptied first, so a missing or unreadable file leaves no settings of an
    // earlier load in it.
    doc.parse(QByteArray());
    const QFileInfo info(fileName);
    // A symbolic link whose target is gone does not count as missing. It goes on to the open
    // below, which fails, so the result is Unreadable.
    if (!info.exists() && !info.isSymLink()) {
        result.status = ConfigStatus::Missing;
        return result;
    }
    QFile f(fileName);
    if (info.isDir() || !f.open(QIODevice::ReadOnly)) {
        result.status = ConfigStatus::Unreadable;
        result.message = QStringLiteral("Cannot read configuration file ") + fileName +
                         (info.isDir() ? QString() : QStringLiteral(": ") + f.errorString());
        return result;
    }
    if (f.size() > ConfigMaxFileSize) {
        result.status = ConfigStatus::Unreadable;
        result.message = QStringLiteral("Cannot read configuration file ") + fileName +
                         QStringLiteral(": the file is too large.");
        return result;
    }
    // Read in pieces, so the memory follows what the file holds (pseudo-files
    // report no size) while the limit still holds.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(std::min<qint64>(f.size(), ConfigMaxFileSize)) + 1);
    char piece[16384];
    for (;;) {
        const qint64 n = f.read(piece, sizeof piece);
        if (n <= 0)
            break;
        bytes.append(piece, static_cast<qsizetype>(n));
        // Checked after each piece, so the buffer passes the limit by at most one piece of 16384
        // bytes.
        if (bytes.size() > ConfigMaxFileSize)
            break;
    }
    // read returns 0 at the end of the file and -1 on an error, and the loop stops on both; the
    // error state tells them apart.
    if (f.error() != QFileDevice::NoError || bytes.size() > ConfigMaxFileSize) {
        result.status = ConfigStatus::Unreadable;
        result.message = QStringLiteral("Cannot read configuration file ") + fileName + QStringLiteral(": ") +
                         (bytes.size() > ConfigMaxFileSize ? QStringLiteral("the file is too large.") : f.errorString());
        return result;
    }
    doc.parse(bytes);
    return result;
}

ConfigResult SaveIniFile(const QString& fileName, const IniDocument& doc)
{
    ConfigResult result;
    // Fills the shared result and returns a copy, so each failing step below can report its text
    // and leave in one statement.
    auto fail = [&](const QString& error) {
        result.status = ConfigStatus::Unwritable;
        result.message = QStringLiteral("Cannot write configuration file ") + fileName + QStringLiteral(": ") + error;
        return result;
    };

    // An existing file keeps its mode and group. One without any write
    // permission is refused for everyone, root included, as the system
    // refuses it to other users.
    const QByteArray path = QFile::encodeName(fileName);
    struct stat existing {};
    const bool exists = ::stat(path.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (exists && ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.constData(), W_OK) != 0))
        return fail(qt_error_string(EACCES));

    QSaveFile f(fileName);
    // Without the fallback, open fails when no temporary file can be created. With it, the old
    // file would be written in place and could be left half done.
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(f.errorString());
    if (exists) {
        const int fd = f.handle();
        // Only root may keep another owner; the group is kept where allowed.
        if (::fchown(fd, ::geteuid() == 0 ? existing.st_uid : static_cast<uid_t>(-1), existing.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
        (void)::fchmod(fd, existing.st_mode & 07777);
    }
    // Every write is checked and the data flushed before the rename, so a
    // full disk is reported with the system's own text and the old file
    // stays whole.
    const QByteArray bytes = doc.serialize();
    // A write may take only part of the data, so the loop goes on from the first byte not yet
    // written.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString error = f.errorString();
            f.cancelWriting();
            f.commit();  // removes the temporary file
            return fail(error);
        }
        done += n;
    }
    // fsync puts the data on the disk before commit renames the temporary file; a crash after the
    // rename then does not leave an empty file under the old name.
    if (!f.flush() || ::fsync(f.handle()) != 0) {
        const QString error = f.error() != QFileDevice::NoError ? f.errorString() : qt_error_string(errno);
        f.cancelWriting();
        f.commit();
        return fail(error);
    }
    // commit does the rename, so up to this point the old file has not been touched.
    if (!f.commit())
        return fail(f.errorString());
    return result;
}

