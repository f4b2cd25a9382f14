#pragma once

#include <QObject>

class QTreeWidget;

namespace kavrel {

class StatusList;
struct StatusLine;

// Renders a StatusList into the main window's status list control (`statusList`: column 0
// the caption, hidden column 1 the sort key). It touches the control only when the list
// redraws something.
class StatusListView : public QObject {
    Q_OBJECT
public:
    // Construct before the first `updateStatus`: lines drawn earlier are not shown.
    StatusListView(StatusList &list, QTreeWidget *tree, QObject *parent = nullptr);

    // Width in pixels of the widest caption at the last render; 0 before it.
    int widestCaption() const { return m_widestCaption; }

private:
    void drawLine(const StatusLine &line);
    void finish();
    void showBackground();

    QTreeWidget *m_tree;
    int m_widestCaption = 0;
    quint32 m_background = 0; // as the list chose it; 0 before it did
};

} // namespace kavrel
