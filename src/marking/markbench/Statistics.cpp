/*
 * A dialog of score statistics per group, read once at construction by GatherStats into FLoad. The
 * group combo and the pass-mark spin box both call ShowGroup. ShowGroup rewrites the summary line,
 * the histogram of totals, the question table and the right-rate chart for the chosen group. It
 * does this from FLoad, without reading the database again. fillBars reuses each chart by
 * replacing its series and axes. ChartsImage draws both chart views into one picture, which
 * savePng writes to a file and print scales onto the page.
 */
#include "Statistics.h"

#include "Filedialog.h"
#include "Gbk.h"
#include "Stdbox.h"
#include "Subject.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

constexpr int kBandWidth = 10; // points per bar of the histogram

// share is a fraction: 0.456 becomes "45.6%".
QString percent(double share)
{
    return QString::number(share * 100, 'f', 1) + u'%';
}

// Whole values show no decimals and others show one: 72.0 gives "72", 72.5 gives "72.5".
QString number(double v)
{
    return QString::number(v, 'f', v == qint64(v) ? 0 : 1);
}

QChartView *newChartView(const QString &name, QWidget *parent)
{
    // Each view gets a chart of its own, which fillBars fills later.
    auto *view = new QChartView(new QChart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(360, 240);
    return view;
}

// Replaces the chart's content by one bar series over the categories.
void fillBars(QChart *chart, const QString &title, const QString &setName, const QStringList &categories,
              const QList<qreal> &values, qreal top, const QString &valueTitle)
{
    // The old series and axes go first. removeAxis hands the axis back to the caller, so it is
    // deleted here; otherwise each refill would leave the old axes behind.
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    chart->setTitle(title);
    chart->legend()->hide();
    auto *set = new QBarSet(setName);
    for (qreal v : values)
        *set << v;
    auto *series = new QBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    y->setRange(0, top);
    y->setLabelFormat(u"%d"_s);
    // Whole steps, so that a small count never shows the same label twice.
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    // About five steps of at least 1: a top of 6 gives ceil(1.2) = 2, and a top of 3 gives
    // ceil(0.6) = 1.
    y->setTickInterval(std::max<qreal>(1, std::ceil(top / 5)));
    y->setTitleText(valueTitle);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

} // namespace

TStatsDlg::TStatsDlg(TExamDb &db, const TDJFile *store, QWidget *parent) : QDialog(parent)
{
    setObjectName(u"TStatsDlg"_s);
    setWindowTitle(u"成绩统计"_s);
    // The statistics are gathered once. A new pass mark only recomputes the totals from FLoad.
    FLoad = GatherStats(db, store);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"班级(&G):"_s, this));
    GroupComboBox = new QComboBox(this);
    GroupComboBox->setObjectName(u"GroupComboBox"_s);
    // The items are added before the signals are connected below, so ShowGroup is not called for
    // them.
    for (const TStatsGroup &g : FLoad.Groups)
        GroupComboBox->addItem(g.Caption());
    top->addWidget(GroupComboBox, 1);
    auto *passLabel = new QLabel(u"及格分数(&P):"_s, this);
    top->addWidget(passLabel);
    PassMark = new QSpinBox(this);
    PassMark->setObjectName(u"PassMark"_s);
    // The pass mark runs from 0 to 1000 and starts at 60.
    PassMark->setRange(0, 1000);
    PassMark->setValue(60);
    passLabel->setBuddy(PassMark);
    top->addWidget(PassMark);
    layout->addLayout(top);

    Summary = new QLabel(this);
    Summary->setObjectName(u"Summary"_s);
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Summary);

    auto *charts = new QHBoxLayout;
    TotalsChart = newChartView(u"TotalsChart"_s, this);
    QuestionChart = newChartView(u"QuestionChart"_s, this);
    charts->addWidget(TotalsChart);
    charts->addWidget(QuestionChart);
    layout->addLayout(charts, 3);

    QuestionTable = new QTableWidget(0, 6, this);
    QuestionTable->setObjectName(u"QuestionTable"_s);
    QuestionTable->setHorizontalHeaderLabels(
        {u"题目"_s, u"分值"_s, u"答卷"_s, u"答对"_s, u"答对率"_s, u"详情"_s});
    QuestionTable->horizontalHeader()->setStretchLastSection(true);
    QuestionTable->verticalHeader()->hide();
    QuestionTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(QuestionTable, 2);

    auto *buttons = new QHBoxLayout;
    PngBtn = new QPushButton(u"保存图片(&S)..."_s, this);
    PrintBtn = new QPushButton(u"打印(&R)..."_s, this);
    CloseBtn = new QPushButton(u"关闭(&C)"_s, this);
    buttons->addStretch();
    buttons->addWidget(PngBtn);
    buttons->addWidget(PrintBtn);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);

    connect(GroupComboBox, &QComboBox::currentIndexChanged, this, &TStatsDlg::ShowGroup);
    connect(PassMark, &QSpinBox::valueChanged, this, &TStatsDlg::ShowGroup);
    connect(PngBtn, &QPushButton::clicked, this, &TStatsDlg::savePng);
    connect(PrintBtn, &QPushButton::clicked, this, &TStatsDlg::print);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(960, 720);
    // The first group is shown by this explicit call, because adding items did not reach
    // ShowGroup.
    ShowGroup();
    // After a failed load, the error text replaces the summary that ShowGroup just wrote.
    if (!FLoad.Ok)
        Summary->setText(u"读取成绩失败：数据库错误！"_s);
}

// Builds one line by question kind. For choice, each reply with its count, an empty reply as
// unanswered, decoded from GBK. For fill-in, each blank's share of right answers. For typing, the
// lowest, median and highest speed and accuracy. For any other kind, the number marked and the
// mean score.
QString TStatsDlg::Details(const TQuestionStat &q)
{
    QStringList parts;
    switch (q.Kind) {
    case qkChoice:
        for (auto it = q.Replies.cbegin(); it != q.Replies.cend(); ++it)
            parts << (it.key().isEmpty() ? u"未答"_s : FromGbk(it.key())) + u": "_s +
                         QString::number(it.value());
        return u"答案 "_s + FromGbk(q.Answer) + u"；"_s + parts.join(u"，"_s);
    case qkFillIn:
        for (auto it = q.BlankRight.cbegin(); it != q.BlankRight.cend(); ++it)
            parts << u"空%1: %2"_s.arg(it.key()).arg(percent(q.Sheets ? double(it.value()) / q.Sheets : 0));
        return parts.join(u"，"_s);
    case qkTyping: {
        const TSpread speed = SpreadOf(q.Speeds), accuracy = SpreadOf(q.Accuracies);
        // Only when neither speeds nor accuracies hold a value.
        if (speed.Count == 0 && accuracy.Count == 0)
            return u"无人录入"_s;
        return u"速度(字/分) 最低 %1 中位 %2 最高 %3；正确率 最低 %4 中位 %5 最高 %6"_s.arg(
            number(speed.Lowest), number(speed.Median), number(speed.Highest), percent(accuracy.Lowest),
            percent(accuracy.Median), percent(accuracy.Highest));
    }
    default:
        return u"已阅 %1 份，平均 %2 分"_s.arg(q.Marked).arg(number(q.MeanScore()));
    }
}

void TStatsDlg::ShowGroup()
{
    // The index is -1 when the combo holds no group.
    const int index = GroupComboBox->currentIndex();
    if (index < 0 || index >= FLoad.Groups.size()) {
        Summary->setText(u"没有班级。"_s);
        QuestionTable->setRowCount(0);
        // With no group, both charts are still cleared and get an axis range of 0 to 1 and 0 to
        // 100.
        fillBars(TotalsChart->chart(), u"总成绩分布"_s, u"人数"_s, {}, {}, 1, QString());
        fillBars(QuestionChart->chart(), u"各题答对率"_s, u"答对率"_s, {}, {}, 100, u"%"_s);
        return;
    }
    const TScoreStats &s = FLoad.Groups[index].Stats;
    // The totals are recomputed at the current pass mark on each call.
    const TTotalsSummary t = s.Totals(PassMark->value());
    QString text =
        u"人数 %1    平均分 %2    中位数 %3    最高分 %4    最低分 %5    及格 %6 人 (%7)"_s.arg(t.Count)
            .arg(number(t.Mean), number(t.Median))
            .arg(t.Highest)
            .arg(t.Lowest)
            .arg(t.Passed)
            .arg(percent(t.PassRate));
    if (t.NotCounted)
        text += u"    未计 %1 人(缺考、未交或未阅)"_s.arg(t.NotCounted);
    if (FLoad.MissingSheets)
        text += u"\n有 %1 份答卷缺失或不能读取，各题统计不含这些答卷。"_s.arg(FLoad.MissingSheets);
    Summary->setText(text);

    const QList<int> bands = s.Histogram(kBandWidth);
    QStringList bandNames;
    QList<qreal> counts;
    // most starts at 1, so the axis top is at least 2 even when every band is empty. The top is
    // one above the tallest bar: bands {0, 3, 5} give most 5, top 6 and a tick step of 2.
    int most = 1;
    for (qsizetype i = 0; i < bands.size(); ++i) {
        // Band i starts at i*10: band 3 is labelled "30" and holds totals from 30 up to the next
        // band.
        bandNames << QString::number(i * kBandWidth); // the band's lowest total
        counts << bands[i];
        most = std::max(most, bands[i]);
    }
    const QString group = FLoad.Groups[index].Caption();
    fillBars(TotalsChart->chart(), u"总成绩分布(每段 %1 分) "_s.arg(kBandWidth) + group, u"人数"_s, bandNames,
             counts, most + 1, QString());

    const QList<TQuestionStat> questions = s.Questions();
    QStringList names;
    QList<qreal> rates;
    QuestionTable->setRowCount(int(questions.size()));
    for (int r = 0; r < questions.size(); ++r) {
        const TQuestionStat &q = questions[r];
        const QString name = KindCaption(q.Kind) + QString::number(q.Number);
        names << name;
        // The chart value is the percentage rounded to one decimal: 0.4567 gives qRound(456.7) =
        // 457, then 45.7.
        rates << qRound(q.RightRate() * 1000) / 10.0;
        const QStringList cells{name,
                                QString::number(q.Points),
                                QString::number(q.Sheets),
                                QString::number(q.Right),
                                percent(q.RightRate()),
                                Details(q)};
        for (int c = 0; c < cells.size(); ++c)
            QuestionTable->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    fillBars(QuestionChart->chart(), u"各题答对率 "_s + group, u"答对率(%)"_s, names, rates, 100, u"%"_s);
}

QImage TStatsDlg::ChartsImage() const
{
    // The charts are stacked: the width of the wider one and the sum of both heights.
    const QSize a = TotalsChart->size(), b = QuestionChart->size();
    QImage image(std::max(a.width(), b.width()), a.height() + b.height(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    TotalsChart->render(&p, QRectF(QPointF(0, 0), a));
    // The second chart starts just below the first, at y = a.height().
    QuestionChart->render(&p, QRectF(QPointF(0, a.height()), b));
    return image;
}

bool TStatsDlg::SaveChartsPng(const QString &file) const
{
    return ChartsImage().save(file, "PNG");
}

void TStatsDlg::savePng()
{
    QString file =
        GetSaveFileName(this, u"保存图片"_s, GroupComboBox->currentText() + u".png"_s, u"PNG 图片 (*.png)"_s);
    if (file.isEmpty())
        return;
    // A missing extension is added: "a" becomes "a.png", while "A.PNG" is kept as it is.
    if (!file.endsWith(u".png"_s, Qt::CaseInsensitive))
        file += u".png"_s;
    if (!SaveChartsPng(file))
        box::Error(this, u"图片不能保存：\r\n"_s + QDir::toNativeSeparators(file));
}

void TStatsDlg::print()
{
    QPrinter printer;
    QPrintDialog dlg(&printer, this);
    // A cancelled print dialog prints nothing.
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QImage image = ChartsImage();
    QPainter p(&printer);
    const QRect page = p.viewport();
    // The image is scaled to fit the page, keeping its aspect ratio, and drawn from the page's
    // top-left corner.
    const QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(page.topLeft(), fitted), image);
}

} // namespace exam
