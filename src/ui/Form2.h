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
// Made for one showing; its constructor runs Load.
class Form2 : public QDialog {
    Q_OBJECT
public:
    Form2(OptionsForm &form, Sounds &sounds, QWidget *owner);

    QTabWidget *TabStrip1;
    QWidget *fraGeneral;
    QWidget *fraR72;
    QWidget *fraTrans;
    QCheckBox *Check6;
    QRadioButton *Option3;
    QRadioButton *Option4;
    QLineEdit *Text3;
    QCheckBox *Check3;
    QCheckBox *Check8;
    QCheckBox *Check7;
    QComboBox *Combo1;
    QLineEdit *Text6;
    QPushButton *Command4; // Change Settings Password
    QRadioButton *Option1;
    QRadioButton *Option2;
    QLineEdit *Text1;
    QLineEdit *Text2;
    QCheckBox *Check2;
    QLineEdit *Text24;
    QCheckBox *Check1;     // "Find Automatically", never shown
    QComboBox *Combo2;     // serial device
    QLabel *serialNote;    // which device the link opens: the serial device, or the COM port number's
    QLineEdit *Text7;
    QPushButton *Command1; // OK
    QPushButton *Command2; // Cancel
    QPushButton *Command3; // Defaults

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildGeneral();
    QWidget *buildR72();
    QWidget *buildFiles();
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
