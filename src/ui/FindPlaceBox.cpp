/*
 * The Find Place dialog: the field's text goes to PlaceFinder as the query, and the list is
 * redrawn from the finder's suggestions and current pick after every change. Keys typed in the
 * field are caught by the event filter: arrows and page keys move the finder's pick, Enter and
 * Alt+Enter go to enter(). A click picks a suggestion; activating one picks it and enters it.
 * Escape goes through reject, so the finder hears of it before the box hides.
 */
#include "FindPlaceBox.h"

#include "PlaceFinder.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kavrel {

FindPlaceBox::FindPlaceBox(PlaceFinder &finder, QWidget *owner)
    : QDialog(owner), m_finder(finder), m_field(new QLineEdit(this)), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("frmFindPlace"));
    setWindowTitle(QStringLiteral("Find Place"));
    m_field->setObjectName(QStringLiteral("txtPlace"));
    m_field->setPlaceholderText(QStringLiteral("Place name"));
    m_field->setClearButtonEnabled(true);
    m_field->setAccessibleName(m_field->placeholderText());
    m_list->setObjectName(QStringLiteral("lstPlaces"));
    // The keys stay in the field; the list only shows the suggestions and takes clicks.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(QStringLiteral("Places"));

    auto *hint = new QLabel(QStringLiteral("Enter shows the place; Alt+Enter also routes to it."), this);
    hint->setObjectName(QStringLiteral("lblFindPlaceHint"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_field);
    layout->addWidget(m_list);
    layout->addWidget(hint);
    resize(360, 300);

    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &typed) {
        m_finder.setQuery(typed);
        render();
    });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_finder.pick(m_list->row(item));
        render();
    });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        m_finder.pick(m_list->row(item));
        enter(false);
    });
}

void FindPlaceBox::open()
{
    m_finder.open();
    {
        // The blocker stops this clear from sending textChanged, so it never reaches setQuery and
        // the suggestions shown are what m_finder.open() left.
        const QSignalBlocker quiet(m_field);
        m_field->clear();
    }
    render();
    show();
    raise();
    activateWindow();
    m_field->setFocus();
}

void FindPlaceBox::render()
{
    const auto &places = m_finder.suggestions();
    // Blocked so that clearing, refilling and setting the current row send no signals back; with
    // current at -1 no row is made current and nothing is scrolled to.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const Place &p : places)
        m_list->addItem(PlaceFinder::label(p));
    m_list->setCurrentRow(m_finder.current());
    if (m_finder.current() >= 0)
        m_list->scrollToItem(m_list->currentItem());
}

void FindPlaceBox::enter(bool route)
{
    if (m_finder.current() < 0)
        return; // nothing suggested: the box stays for another try
    // Closed before the map moves: the map is what the crew looks at next.
    accept();
    m_finder.enter(route);
}

void FindPlaceBox::reject()
{
    m_finder.escape();
    QDialog::reject();
}

bool FindPlaceBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_PageDown:
        case Qt::Key_PageUp: {
            // Rows per page are the rows that fit less one, at least 1: a 200-pixel list with
            // 20-pixel rows moves 200 / 20 - 1 = 9 rows; the inner max keeps a row size hint below
            // 1 from dividing by zero or less.
            const int page = std::max(1, m_list->height() / std::max(1, m_list->sizeHintForRow(0)) - 1);
            const int rows = key->key() == Qt::Key_Down ? 1 : key->key() == Qt::Key_Up ? -1
                             : key->key() == Qt::Key_PageDown ? page : -page;
            m_finder.move(rows);
            render();
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Alt held also routes to the place; returning true keeps Enter from the field whether
            // or not anything was picked.
            enter(key->modifiers() & Qt::AltModifier);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kavrel
