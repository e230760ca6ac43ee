#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

/// What a drag offers, read from its data. A list of local files (a file manager's drag)
/// is a file list; a link or any other text is text. A browser offers a link as a URI list
/// and as text at once: that is one text.
struct CDropData {
    bool hasText = false;
    bool hasFiles = false;
    std::string text;               ///< the link or the text
    std::vector<std::string> files; ///< local paths, in order
};
CDropData ReadDropData(const QMimeData& data);

/// Accepted kinds of a drop target.
enum : unsigned {
    kDropText = 1,
    kDropFilesAnyPath = 2, ///< the path is taken as it stands (else it must exist, and a
                           ///< file stands for its folder)
    kDropFilesFolders = 4, ///< the result may be a folder (else it must be an existing file)
    kDropFiles = kDropFilesAnyPath | kDropFilesFolders,
};

/// The result of a drop: the text (or the path chosen from a file list); false when the
/// drop is refused. Data that offers both text and files, or neither, is refused; from a
/// file list the first path counts. Unless `kinds` has kDropFilesAnyPath, the path must
/// exist, and a file stands for its folder; unless it has kDropFilesFolders, the result must
/// be an existing file.
bool ResolveDrop(const CDropData& data, unsigned kinds, std::string& result);

/// The drop target of a widget: drag enter and move are accepted (copy) when the data
/// offers an accepted kind; a drop resolves the data (ResolveDrop) and, when it passes,
/// optionally puts the text into the widget (a line edit) and calls the notify function
/// with the text and the drop point in the widget's coordinates.
class CDropTargetEx : public QObject {
    Q_OBJECT

  public:
    using Notify = std::function<void(const std::string& text, QPoint point)>;

    explicit CDropTargetEx(QObject* parent = nullptr);

    void Register(QWidget* widget, unsigned kinds);
    void Revoke();
    void SetNotify(Notify notify, bool setText);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool Offers(const QMimeData& data) const;

    QWidget* widget_ = nullptr;
    unsigned kinds_ = kDropText;
    bool setText_ = true;
    Notify notify_;
};
