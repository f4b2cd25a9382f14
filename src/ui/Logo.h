#pragma once

#include <QWidget>

namespace kavrel {

// The program's logo: the unit with its antenna and radio waves, drawn in code so that
// the splash window needs no image decoding while the program starts.
class Logo : public QWidget {
public:
    explicit Logo(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kavrel
