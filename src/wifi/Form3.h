#pragma once

#include "WifiDialogModel.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kavrel {

// "Select Wi-Fi Network": renders `WifiDialogModel` and forwards clicks and keys to it.
class Form3 : public QDialog {
    Q_OBJECT
public:
    Form3(WifiDialogModel &model, QWidget *owner = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    QPushButton *Command2;
    QLabel *Label3;
    QTreeWidget *ListView1;
    QPushButton *Command1;
    QPushButton *cmdOK;

    void render();
    void reject() override; // Escape and the close box: as Close

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    WifiDialogModel &m_model;
    bool m_rendering = false;
};

} // namespace kavrel
