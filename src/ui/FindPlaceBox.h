#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;

namespace kavrel {

class PlaceFinder;

// The Find Place box over the main window: a field that suggests places as the crew types,
// Down / Up through them, Enter to go, Alt+Enter to go and route, Escape to close. It shows
// what `finder` holds and passes every key to it; one box, hidden between finds.
class FindPlaceBox : public QDialog {
    Q_OBJECT
public:
    FindPlaceBox(PlaceFinder &finder, QWidget *owner);

    // An empty field with the focus.
    void open() override;
    // Escape: the box closes.
    void reject() override;

    QLineEdit *field() const { return m_field; }
    QListWidget *list() const { return m_list; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void enter(bool route);

    PlaceFinder &m_finder;
    QLineEdit *m_field;
    QListWidget *m_list;
};

} // namespace kavrel
