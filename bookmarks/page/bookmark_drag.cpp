/*
 * Carries bookmark nodes through a drag within the process and reads links dropped from elsewhere.
 * Run() keeps the nodes in an object on its stack while Qt's drag loop blocks; the mime data holds
 * only a kind and a serial. A drop handler passes that data to From(), which gives back the
 * running object, and then asks it to test or make the move. Data without our format goes to
 * DroppedUrls() instead.
 */
#include "bookmarks/page/bookmark_drag.h"

#include "bookmarks/bookmark.h"

#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

CBookmarkDrag* running = nullptr;
unsigned nextSerial = 1;

} // namespace

CBookmarkDrag::CBookmarkDrag(Source kind, std::vector<CBookmark*> nodes)
    : kind(kind), nodes(std::move(nodes)), serial(nextSerial++) {
    // A second object made during a drag does not take over the slot; the destructor likewise
    // clears it only for its holder.
    if (running == nullptr)
        running = this;
}

CBookmarkDrag::~CBookmarkDrag() {
    if (running == this)
        running = nullptr;
    if (kind != FromHistory)
        return;
    // A drop that took a node gave it a parent, so a node without one still belongs to the drag.
    for (CBookmark* node : nodes) {
        if (node->Parent() == nullptr)
            delete node;
    }
}

QMimeData* CBookmarkDrag::MakeData() const {
    auto* data = new QMimeData;
    // A drag from the list with serial 7 is written as "2:7".
    data->setData(kMimeType,
                  QByteArray::number(static_cast<int>(kind)) + ":" + QByteArray::number(serial));
    return data;
}

bool CBookmarkDrag::Run(QWidget* source, Source kind, std::vector<CBookmark*> nodes) {
    if (nodes.empty() || running != nullptr) {
        CBookmarkDrag unused(kind, std::move(nodes)); // frees history nodes
        return false;
    }
    CBookmarkDrag drag(kind, std::move(nodes));
    auto* qdrag = new QDrag(source);
    qdrag->setMimeData(drag.MakeData());
    return qdrag->exec(Qt::MoveAction) == Qt::MoveAction;
}

const CBookmarkDrag* CBookmarkDrag::From(const QMimeData* data) {
    if (data == nullptr || running == nullptr || !data->hasFormat(kMimeType))
        return nullptr;
    const QList<QByteArray> parts = data->data(kMimeType).split(':');
    // Text that is no number converts to 0, which matches neither a kind nor the first serials, as
    // both count from 1.
    if (parts.size() != 2 || parts[1].toUInt() != running->serial ||
        parts[0].toInt() != static_cast<int>(running->kind))
        return nullptr;
    return running;
}

bool CBookmarkDrag::CanMoveTo(const CBookmark& folder) const {
    for (const CBookmark* node : nodes) {
        if (!node->CanMoveTo(folder))
            return false;
    }
    return !nodes.empty();
}

bool CBookmarkDrag::MoveTo(CBookmark& folder) const {
    bool ok = true;
    for (CBookmark* node : nodes)
        ok = node->MoveTo(folder) && ok;
    // MoveTo() stands before `ok`, so one failure doesn't keep the remaining nodes from being
    // tried.
    return ok;
}

std::vector<CDroppedUrl> DroppedUrls(const QMimeData* data) {
    std::vector<CDroppedUrl> out;
    if (data == nullptr || data->hasFormat(CBookmarkDrag::kMimeType))
        return out;
    // Firefox offers "URL\ntitle" pairs; others a URI list, or plain text.
    if (data->hasFormat("text/x-moz-url")) {
        const QByteArray raw = data->data("text/x-moz-url");
        // A zero second byte marks two-byte text, since a URL starts with an ASCII letter: "h" is
        // 68 00 in little-endian UTF-16.
        const QString text =
            raw.size() >= 2 && raw[1] == '\0'
                ? QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.data()), raw.size() / 2)
                : QString::fromUtf8(raw);
        const QStringList lines = text.split('\n');
        // Lines go in twos; a last line without a partner is left out, and if no pair was found
        // the other formats are tried.
        for (int i = 0; i + 1 < lines.size(); i += 2)
            out.push_back({lines[i].trimmed(), lines[i + 1].trimmed()});
        if (!out.empty())
            return out;
    }
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile())
                out.push_back({url.toString(), QString()});
        }
        // Returns even when only local files were offered, so their paths are not tried as plain
        // text.
        return out;
    }
    const QString text = data->text().trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (!text.isEmpty() && !text.contains('\n') && url.isValid() && !url.scheme().isEmpty())
        out.push_back({text, QString()});
    return out;
}
