#pragma once
// Fills a card with new widgets in one layout pass.

#include <QApplication>
#include <QWidget>

// Widgets added to a card on screen are shown later one by one, each in an event of its own
// that lays the whole page out again (tens of milliseconds for a result). Added while the
// card is hidden, they are shown with it when this guard ends, in one pass; nothing is drawn
// in between, as the guard ends in the same event.
class HiddenWhileFilled
{
public:
    // A card not shown yet is left alone, as hiding it would keep it hidden for good; so is
    // a card holding the keyboard focus, which hiding would move elsewhere.
    explicit HiddenWhileFilled(QWidget* card)
        : card_(card),
          hidden_(!card->isHidden() && !card->isAncestorOf(QApplication::focusWidget()))
    {
        if (hidden_) card_->hide();
    }
    ~HiddenWhileFilled()
    {
        if (hidden_) card_->show();
    }
    HiddenWhileFilled(const HiddenWhileFilled&) = delete;
    HiddenWhileFilled& operator=(const HiddenWhileFilled&) = delete;

private:
    QWidget* card_;
    bool hidden_;
};
