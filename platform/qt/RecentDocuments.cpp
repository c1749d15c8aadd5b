/*
 * Adds or updates one bookmark in the recently used list and keeps the rest of the file as it was.
 * Parse reads the whole XML into a Node tree, and AddToRecentDocuments finds or makes the bookmark
 * for the path. CountVisit then raises this program's count, and Serialise writes the tree back.
 * Prefixes come from the root's own declarations through Prefix, so new element names match what
 * the file already uses.
 */
#include "platform/qt/RecentDocuments.h"

#include "platform/Exception.h"
#include "platform/FolderPrivacy.h"
#include "platform/LockedFile.h"
#include "platform/Stream.h"

#include <QDateTime>
#include <QDir>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

namespace {
constexpr char kBookmarkNs[] = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr char kMimeNs[] = "http://www.freedesktop.org/standards/shared-mime-info";
constexpr char kMetadataOwner[] = "http://freedesktop.org";

// The file as a tree, names and attributes kept as written (prefixes included), so that whatever
// we do not touch is written back as it was read.
struct Node {
    // Only Element uses attributes and children. Instruction uses name and text, Entity uses only
    // name, and the other kinds use only text.
    enum Kind { Element, Text, CData, Comment, Instruction, Entity } kind = Element;
    QString name; // element or instruction target
    QXmlStreamAttributes attributes;
    QString text;
    std::vector<Node> children;

    // Returns the first element child with exactly this qualified name, prefix included; text and
    // comments are skipped.
    Node* Child(const QString& n) {
        for (Node& c : children)
            if (c.kind == Element && c.name == n) return &c;
        return nullptr;
    }
    Node& Add(Node node) { return children.emplace_back(std::move(node)); }
    QString Attribute(const QString& n) const { return attributes.value(n).toString(); }
    // Replaces an attribute in place by qualified name, so its position among the others is kept
    // on writing; only a new name is appended.
    void SetAttribute(const QString& n, const QString& v) {
        for (QXmlStreamAttribute& a : attributes) {
            if (a.qualifiedName() == n) {
                a = QXmlStreamAttribute(n, v);
                return;
            }
        }
        attributes.append(n, v);
    }
};

Node MakeElement(const QString& name, std::initializer_list<std::pair<QString, QString>> attributes = {}) {
    Node n;
    n.name = name;
    for (const auto& [k, v] : attributes) n.attributes.append(k, v);
    return n;
}

struct Document {
    QString dtd;
    std::vector<Node> prolog; // comments and instructions before the root
    Node root;
};

// Returns nullopt for malformed XML, for a second top-level element, or for a root not named xbel,
// so the caller leaves such a file alone.
std::optional<Document> Parse(const QByteArray& bytes) {
    QXmlStreamReader r(bytes);
    // Without namespace processing, qualifiedName keeps the file's own prefix, for example
    // bookmark:applications, which is the form the rest of this code matches.
    r.setNamespaceProcessing(false);
    Document doc;
    // This is the stack of elements still open. The pointers stay valid because only the innermost
    // open element gets new children, and a parent's vector grows again only after that child has
    // been popped.
    std::vector<Node*> open;
    bool haveRoot = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        Node node;
        switch (token) {
        case QXmlStreamReader::DTD:
            doc.dtd = r.text().toString();
            continue;
        case QXmlStreamReader::StartElement:
            node.name = r.qualifiedName().toString();
            node.attributes = r.attributes();
            if (open.empty()) {
                if (haveRoot) return std::nullopt;
                haveRoot = true;
                doc.root = std::move(node);
                open.push_back(&doc.root);
            } else {
                open.push_back(&open.back()->Add(std::move(node)));
            }
            continue;
        case QXmlStreamReader::EndElement:
            open.pop_back();
            continue;
        case QXmlStreamReader::Characters:
            if (open.empty()) continue; // whitespace between prolog items
            node.kind = r.isCDATA() ? Node::CData : Node::Text;
            node.text = r.text().toString();
            break;
        case QXmlStreamReader::Comment:
            node.kind = Node::Comment;
            node.text = r.text().toString();
            break;
        case QXmlStreamReader::ProcessingInstruction:
            node.kind = Node::Instruction;
            node.name = r.processingInstructionTarget().toString();
            node.text = r.processingInstructionData().toString();
            break;
        case QXmlStreamReader::EntityReference:
            node.kind = Node::Entity;
            node.name = r.name().toString();
            break;
        default:
            continue;
        }
        if (open.empty())
            doc.prolog.push_back(std::move(node));
        else
            open.back()->Add(std::move(node));
    }
    if (r.hasError() || !haveRoot || doc.root.name != "xbel") return std::nullopt;
    return doc;
}

void Write(QXmlStreamWriter& w, const Node& n) {
    switch (n.kind) {
    case Node::Element:
        w.writeStartElement(n.name);
        for (const QXmlStreamAttribute& a : n.attributes) w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        for (const Node& c : n.children) Write(w, c);
        w.writeEndElement();
        break;
    case Node::Text: w.writeCharacters(n.text); break;
    case Node::CData: w.writeCDATA(n.text); break;
    case Node::Comment: w.writeComment(n.text); break;
    case Node::Instruction: w.writeProcessingInstruction(n.name, n.text); break;
    case Node::Entity: w.writeEntityReference(n.name); break;
    }
}

// writeStartDocument adds an XML declaration. The DTD, if any, and the prolog items are then
// written before the root.
QByteArray Serialise(const Document& doc) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    if (!doc.dtd.isEmpty()) w.writeDTD(doc.dtd);
    for (const Node& n : doc.prolog) Write(w, n);
    Write(w, doc.root);
    w.writeEndDocument();
    return out;
}

// The prefix the root declares for a namespace; declared as preferred when it is missing.
QString Prefix(Node& root, const QString& uri, const QString& preferred) {
    // Only declarations on the root are searched, and they are matched by value, so a file that
    // binds the namespace to b: yields b.
    for (const QXmlStreamAttribute& a : root.attributes) {
        const QString name = a.qualifiedName().toString();
        if (name.startsWith("xmlns:") && a.value() == uri) return name.mid(6);
    }
    root.SetAttribute("xmlns:" + preferred, uri);
    return preferred;
}

// The time is in UTC, with the milliseconds followed by three literal zeros to give six fractional
// digits.
QString Now() { return QDateTime::currentDateTimeUtc().toString("yyyy-MM-ddTHH:mm:ss.zzz000Z"); }

// Each href is decoded to a local path and compared with path as given, so only the same spelling
// of the path matches.
Node* FindBookmark(Node& root, const QString& path) {
    for (Node& c : root.children)
        if (c.kind == Node::Element && c.name == "bookmark" && QUrl(c.Attribute("href")).toLocalFile() == path) return &c;
    return nullptr;
}

// Finds or creates info and, inside it, the metadata element with the expected owner, so an
// existing bookmark that lacks either gains it here.
Node& Metadata(Node& bookmark) {
    Node* info = bookmark.Child("info");
    if (!info) info = &bookmark.Add(MakeElement("info"));
    for (Node& c : info->children)
        if (c.kind == Node::Element && c.name == "metadata" && c.Attribute("owner") == kMetadataOwner) return c;
    return info->Add(MakeElement("metadata", {{"owner", kMetadataOwner}}));
}

void CountVisit(Node& root, Node& bookmark, const QString& appName, const QString& program, const QString& now) {
    const QString bm = Prefix(root, kBookmarkNs, "bookmark");
    Node& metadata = Metadata(bookmark);
    Node* apps = metadata.Child(bm + ":applications");
    if (!apps) apps = &metadata.Add(MakeElement(bm + ":applications"));
    for (Node& app : apps->children) {
        if (app.kind != Node::Element || app.name != bm + ":application" || app.Attribute("name") != appName) continue;
        app.SetAttribute("modified", now);
        // A missing or unreadable count reads as 0, and a negative one is clamped to 0. So 4
        // becomes 5, while -3 or an absent count becomes 1.
        app.SetAttribute("count", QString::number(std::max(0, app.Attribute("count").toInt()) + 1));
        return;
    }
    // The first visit by this application adds its entry with count 1, with the program in single
    // quotes followed by %u.
    apps->Add(MakeElement(bm + ":application",
                          {{"name", appName}, {"exec", "'" + program + "' %u"}, {"modified", now}, {"count", "1"}}));
}

// The href is the fully encoded file URL, which FindBookmark's decoding maps back to path. The
// MIME type comes from QMimeDatabase for the path.
Node NewBookmark(Node& root, const QString& path, const QString& now) {
    Node bookmark = MakeElement("bookmark", {{"href", QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)},
                                             {"added", now},
                                             {"modified", now},
                                             {"visited", now}});
    const QString mime = Prefix(root, kMimeNs, "mime");
    Metadata(bookmark).Add(
        MakeElement(mime + ":mime-type", {{"type", QMimeDatabase().mimeTypeForFile(path).name()}}));
    return bookmark;
}
// The list is written at every open: why it cannot be is said once.
void SayNotWritten(const std::filesystem::path& file, const std::string& why) {
    // The flag is process-wide, so only the first failure is reported, even if a later one names
    // another file or reason.
    static std::once_flag said;
    std::call_once(said, [&] { SayOnce("cannot write the recent documents list " + file.string() + ": " + why); });
}
} // namespace

QString RecentDocumentsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/recently-used.xbel";
}

bool AddToRecentDocuments(const QString& path, const QString& appName, const QString& program) {
    const std::filesystem::path file = RecentDocumentsFile().toStdString();
    try {
        std::filesystem::create_directories(file.parent_path());
        const std::optional<std::string> old = ReadWholeFile(file);
        std::optional<Document> doc;
        if (old) {
            doc = Parse(QByteArray::fromStdString(*old));
            // A file that exists but does not parse is left untouched, and nothing is reported.
            if (!doc) return false;
        } else {
            doc.emplace();
            doc->root = MakeElement("xbel", {{"version", "1.0"}});
        }
        // The time is taken once, so the added, modified, visited and application times written by
        // one call are equal.
        const QString now = Now();
        Node* bookmark = FindBookmark(doc->root, path);
        if (bookmark) {
            bookmark->SetAttribute("modified", now);
            bookmark->SetAttribute("visited", now);
        } else {
            bookmark = &doc->root.Add(NewBookmark(doc->root, path, now));
        }
        CountVisit(doc->root, *bookmark, appName, program, now);
        const QByteArray bytes = Serialise(*doc);
        // The file is written only after the tree is complete, so an exception thrown before this
        // point leaves the old list as it was.
        WriteFileAtomically(file, [&](Stream& s) { s.WriteBuffer(bytes.constData(), static_cast<std::size_t>(bytes.size())); });
        return true;
    } catch (const EStreamError& e) {
        // A stream error that carries an errno is reported through strerror; otherwise its own
        // message is used.
        SayNotWritten(file, e.Error() != 0 ? std::strerror(e.Error()) : e.Message());
    } catch (const Exception& e) {
        SayNotWritten(file, e.Message());
    } catch (const std::filesystem::filesystem_error& e) {
        SayNotWritten(file, e.code().message());
    }
    return false;
}

} // namespace platform
