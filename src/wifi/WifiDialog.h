#pragma once

#include "WifiDialogModel.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kavrel {

// "Select Wi-Fi Network": renders `WifiDialogModel` and forwards clicks and keys to it.
class WifiDialog : public QDialog {
    Q_OBJECT
public:
    WifiDialog(WifiDialogModel &model, QWidget *owner = nullptr);

    QLabel *stateCaption;
    QLabel *stateLabel;
    QPushButton *disconnectButton;
    QLabel *messageLabel;
    QTreeWidget *networkList;
    QPushButton *connectButton;
    QPushButton *closeButton;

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
