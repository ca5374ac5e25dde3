#pragma once
// The login window: hidden while it looks for the console, then the login, ticket,
// registration and confirmation panels. It lives for the whole run and owns the discovery,
// the connection, the identity and the exam run with its kept answer sheet.
#include "Exam.h"
#include "Examrun.h"
#include "Pending.h"
#include "Skindlg.h"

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

class TClientData;
class TClientSimpleUdp;
class TDiscovery;
class TTCPClient;

// The standard error box's title and the program's name.
inline const QString kProgramTitle = QStringLiteral("《信息技术》试卷");

class TMainDlg : public TSkinDlg
{
    Q_OBJECT
public:
    explicit TMainDlg(QWidget *parent = nullptr);
    ~TMainDlg() override;

    // Controls (named as on the form).
    QLabel *FlashImage = nullptr, *TipLabel = nullptr;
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
    QTimer LogonTimer, TimeOutTimer, TakeupTimeOutTimer;

    // What the windows share.
    TExamRun &Run() { return FRun; }
    TPendingStore &Store() { return FStore; }
    TDiscovery *Discovery() const { return FDiscovery; }
    TTCPClient *Client() const { return FClient; }
    TClientData *Data() const { return FData; }
    TExamDlg *ExamDlg() const { return FExamDlg; }
    QString StudentFolder() const { return FStudentFolder; }
    bool SplashMode() const { return FSplash; }
    QFrame *FrontPanel() const;

    // The hand-in of the exam bar (forced or not): a TExamRun::THandInResult, or
    // HandInBuilding while the sheet is packed on a worker thread (HandInDone follows).
    enum { HandInBuilding = 100 };
    int HandIn(bool forced, QWidget *boxOwner);
    // The exam bar closes: reset unless it closes for a failed download.
    void ExamClosed(bool downloadFailed);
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

protected:
    void closeEvent(QCloseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void contextMenuEvent(QContextMenuEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    void BuildForm();
    void BuildLoginPanels();
    void BuildConfirmPanels();
    void BuildPopupMenu();
    void NewTransport();
    void ShowPanel(QFrame *panel);
    QFrame *LoginPanelOfMode() const;
    bool TicketMode() const;
    void EnableLoginControls(bool enable);
    void FillGradeLists();
    void SelectOneClass(QComboBox *grade, QComboBox *klass);

    void OnConsoleAnswered(const QString &address);
    void OnLogonTimer();
    void OnConnected();
    void OnConnectionLost();
    void OnLogin();
    void OnLoginOk();
    void OnLoginRefused(int reply, qint32 seat);
    void OnTimeOut();
    void OnConfirm();
    void OnConfirmWrong();
    void OnNewStudent();
    void OnRegister();
    void OnRegisterCancel();
    void OnRegisterOk();
    void OnRegisterExists(qint32 seat);
    void OnNoPaper(const QByteArray &body);
    void OnHandInOk();
    void OnHandInTimeOut();
    void OnHelp();
    void OnAbout();
    void SendRelogin();
    void ResumePending();
    bool SendSheet(const QByteArray &sheet);
    TExamRun::THandInUi HandInUi();
    void HandInBuilt(const std::shared_ptr<TExamRun::TSheetBuild> &build);
    void HandInDone(int result);
    int Box(QWidget *owner, const QString &text, const QString &title, int flags);

    TExamRun FRun;
    TPendingStore FStore;
    TDiscovery *FDiscovery = nullptr;
    TClientSimpleUdp *FUdp = nullptr;
    TTCPClient *FClient = nullptr;
    TClientData *FData = nullptr;
    QPointer<TExamDlg> FExamDlg;
    QString FStudentFolder;
    QByteArray FMachine;
    QString FPendingConsole; // a sheet found at start goes only to this console
    bool FSplash = true;
    bool FEnding = false;
    bool FLoginSent = false;
};

} // namespace exam
