#pragma once
// The login window: hidden while it looks for the console, then the login, ticket,
// registration and confirmation panels. It lives for the whole run and owns the exam's
// session (discovery, connection, exam run, kept sheet), which it shows.
#include "Exam.h"
#include "Seatsession.h"
#include "Skindlg.h"
#include "Stdbox.h"

#include <QPointer>
#include <QTimer>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QMenu;

namespace exam
{
class TMsgBoxDlg;
}

namespace exam
{

// The standard error box's title and the program's name.
inline const QString kProgramTitle = QStringLiteral("《信息技术》试卷");

// Shows library messages in the standard boxes, every one as information.
class TInfoPrompter : public TBoxPrompter
{
public:
    using TBoxPrompter::TBoxPrompter;
    void Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon) override
    {
        TBoxPrompter::Show(parent, text, caption, MsgIcon::Information);
    }
};

class TMainDlg : public TSkinDlg
{
    Q_OBJECT
public:
    explicit TMainDlg(QWidget *parent = nullptr);
    ~TMainDlg() override;

    // What the windows share.
    TSeatSession &Session() { return FSession; }
    TExamRun &Run() { return FSession.Run(); }
    TPendingStore &Store() { return FSession.Store(); }
    TDiscovery *Discovery() const { return FSession.Discovery(); }
    TExamDlg *ExamDlg() const { return FExamDlg; }
    QString StudentFolder() const { return FSession.StudentFolder(); }
    bool SplashMode() const { return FSplash; }
    QFrame *FrontPanel() const;

    // The hand-in of the exam bar (forced or not): a TExamRun::THandInResult, or
    // HandInBuilding while the sheet is packed on a worker thread (HandInDone follows).
    enum { HandInBuilding = TSeatSession::HandInBuilding };
    int HandIn(bool forced, QWidget *boxOwner);
    // The session ends (SIGTERM, SIGHUP): close for good.
    void EndSession();
    // A second start of the program.
    void SecondStart();
    // The standard error box.
    void ErrorBox(QWidget *owner, const QString &text);

    // Reset to the hidden, probing state (what closing the window does).
    void Reset();

signals:
    void ResetDone();

public:
    // The close box of the skinned dialog: the same reset as every other close.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void contextMenuEvent(QContextMenuEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    void buildForm();
    void buildLoginPanels();
    void buildConfirmPanels();
    void buildPopupMenu();
    void connectSession();
    void showPanel(QFrame *panel);
    QFrame *loginPanelOfMode() const;
    bool ticketMode() const;
    void enableLoginControls(bool enable);
    void fillGradeLists();
    void selectOneClass(QComboBox *grade, QComboBox *klass);

    void onShowLogin();
    void onConnectionLost();
    void onLogin();
    void onLoginOk();
    void onLoginRefused(int reply, qint32 seat);
    void onTimeOut();
    void onConfirm();
    void onConfirmWrong();
    void onNewStudent();
    void onRegister();
    void onRegisterCancel();
    void onRegisterOk();
    void onRegisterExists(qint32 seat);
    void onNoPaper(const QString &text);
    void onDownloadFailed(const QString &text);
    void onHandInOk();
    void onHandInTimeOut();
    void onHandInDone(int result);
    void onExamResumed();
    void onHelp();
    void onAbout();
    QMessageBox::StandardButton Box(QWidget *owner, const QString &text, const QString &title,
                                    QMessageBox::StandardButtons buttons);

    TSeatSession FSession;
    TInfoPrompter FMessages{this};
    QPointer<TExamDlg> FExamDlg;
    QList<QPointer<TMsgBoxDlg>> FBoxes; // open boxes: a reset closes them
    bool FSplash = true;

    // Controls (named as on the form; tests find them by these object names).
    QLabel *FlashImage = nullptr, *TipLabel = nullptr;
    // The receipt code of the last sheet the console confirmed, above the panels.
    QLabel *ReceiptLabel = nullptr;
    QFrame *LogPanel = nullptr, *TKLogPanel = nullptr, *RegPanel = nullptr, *ConfirmPanel = nullptr,
           *TKConfirmPanel = nullptr;
    QComboBox *LogGradeComboBox = nullptr, *LogClassComboBox = nullptr;
    QLineEdit *LogZHEdit = nullptr, *LogNameEdit = nullptr, *AllowIDEdit = nullptr;
    QPushButton *LogOkBtn = nullptr, *LogCancelBtn = nullptr, *BtnNewStudent = nullptr, *HelpBtn = nullptr,
                *FlatButton1 = nullptr, *TKLogOkBtn = nullptr, *FlatButton5 = nullptr;
    QComboBox *RegGradeComboBox = nullptr, *RegClassComboBox = nullptr;
    QLineEdit *RegZHEdit = nullptr, *RegNameEdit = nullptr;
    QPushButton *RegOkBtn = nullptr, *RegCancelBtn = nullptr;
    QLabel *CfmGradeLabel = nullptr, *CfmClassLabel = nullptr, *CfmZHLabel = nullptr, *CfmNameLabel = nullptr;
    QPushButton *CfmOkBtn = nullptr, *CfmCancelBtn = nullptr;
    QLabel *TKCAllowID = nullptr, *TKCSchool = nullptr, *TKCGrade = nullptr, *TKCClass = nullptr,
           *TKCZH = nullptr, *TKCName = nullptr;
    QPushButton *TKCfmOkBtn = nullptr, *TKCfmCancelBtn = nullptr;
    QMenu *PopupMenu = nullptr;
};

} // namespace exam
