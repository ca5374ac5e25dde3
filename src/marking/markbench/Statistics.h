#pragma once
// TStatsDlg "成绩统计": how each class and each grade did. Totals (mean, median, highest,
// lowest, pass rate at the teacher's pass mark), a histogram of totals, a bar chart of the
// share of pupils who got each question right, and per question what went wrong. The
// charts print and save as PNG.
#include "Scorestats.h"

#include <QDialog>

class QComboBox;
class QImage;
class QLabel;
class QPainter;
class QPushButton;
class QSpinBox;
class QTableWidget;

class QChartView;

namespace exam
{

class TStatsDlg : public QDialog
{
    Q_OBJECT
public:
    // `store` null: the per-question figures stay empty.
    TStatsDlg(TExamDb &db, const TDJFile *store, QWidget *parent = nullptr);
    // The groups shown, as gathered when the window opened.
    const TStatsLoad &Loaded() const { return FLoad; }

    // Both charts, one above the other, at their shown size.
    QImage ChartsImage() const;
    // Writes ChartsImage as a PNG; false when it cannot be written.
    bool SaveChartsPng(const QString &file) const;
    // The text of one question's details (choice replies, blanks, typing spread, operation).
    static QString Details(const TQuestionStat &q);

public slots:
    void ShowGroup();

private:
    void savePng();
    void print();
    TStatsLoad FLoad;

    QComboBox *GroupComboBox;
    QSpinBox *PassMark;
    QLabel *Summary;
    QChartView *TotalsChart, *QuestionChart;
    QTableWidget *QuestionTable;
    QPushButton *PngBtn, *PrintBtn, *CloseBtn;
};

} // namespace exam
