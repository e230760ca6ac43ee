#pragma once

#include "pagekit/base_page.h"

#include <cstdint>

class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

/// The prefetch statistics of both prefetchers added up, once a second: pages the program
/// loaded, pages the user opened, how many of those were prefetched (also as a ratio bar)
/// and the average time saved per page.
class CPagePerformance : public CBasePage {
    Q_OBJECT

  public:
    /// The text of its tab.
    static QString Title();
    explicit CPagePerformance(QWidget* parent = nullptr);

    void OnSecond() override;
    /// Asks, then resets the statistics of every prefetcher and shows the zeros at once.
    void OnReset();

    QLineEdit* PagesByProgramEdit() const { return pagesByProgram_; }
    QLineEdit* PagesByUserEdit() const { return pagesByUser_; }
    QLineEdit* HitsEdit() const { return hits_; }
    QLineEdit* SpeedEdit() const { return speed_; }
    QProgressBar* RatioBar() const { return ratio_; }
    QPlainTextEdit* ExplanationEdit() const { return explanation_; }

  private:
    QLineEdit* AddFigure(QGridLayout& grid, int row, const QString& label);
    QWidget* BuildRatio();
    void Refresh();

    QLineEdit* pagesByProgram_ = nullptr;
    QLineEdit* pagesByUser_ = nullptr;
    QLineEdit* hits_ = nullptr;
    QLineEdit* speed_ = nullptr;
    QProgressBar* ratio_ = nullptr;
    QPlainTextEdit* explanation_ = nullptr;
};

/// Hits as a share of the pages the user opened, in percent (0 when none was opened).
int PrefetchedRatio(uint32_t hits, uint32_t userPages);
