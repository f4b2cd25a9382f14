#pragma once

#include "OptionsForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kavrel {

class Sounds;

// The options dialog: renders OptionsForm and forwards the user's edits and clicks to it.
// Made for one showing; its constructor loads the form.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(OptionsForm &form, Sounds &sounds, QWidget *owner);

    QTabWidget *tabs;
    QWidget *generalPage;
    QWidget *r72Page;
    QWidget *filesPage;
    QCheckBox *showMapCheck;
    QRadioButton *kmOption;
    QRadioButton *milesOption;
    QLineEdit *fontSizeBox;
    QCheckBox *touchKeyboardCheck;
    QCheckBox *notifyCheck;
    QComboBox *nightModeList;
    QCheckBox *usePanicKeyCheck;
    QComboBox *panicKeyList;
    QLineEdit *panicDelayBox;
    QPushButton *changePasswordButton;
    QRadioButton *serialPortOption;
    QRadioButton *ipOption;
    QLineEdit *comPortBox;
    QLineEdit *comSpeedBox;
    QCheckBox *overlappedCheck;
    QLineEdit *passphraseBox;
    QCheckBox *findAutomaticallyCheck; // never shown
    QComboBox *serialDeviceBox;
    QLabel *serialNote;    // which device the link opens: the serial device, or the COM port number's
    QLineEdit *historyFileBox;
    QWidget *quickTextsPage;
    QList<QLineEdit *> quickTextBoxes; // "Text 1" to "Text 9"
    QLabel *quickTextsNote;            // characters of a text the R72 cannot receive
    QPushButton *okButton;
    QPushButton *cancelButton;
    QPushButton *defaultsButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildGeneral();
    QWidget *buildR72();
    QWidget *buildFiles();
    QWidget *buildQuickTexts();
    QLineEdit *textBox(const char *name, int limit);
    void render();
    void renderSerialNote();
    void focusBox(OptionsForm::Box box);
    void warn(const QString &text);
    void okClick();

    OptionsForm &m_form;
    Sounds &m_sounds;
    bool m_rendering = false;
};

} // namespace kavrel
