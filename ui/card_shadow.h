#pragma once
// The standard drop shadow of the window's cards, drawn from a cache.

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <cstddef>
#include <utility>
#include <vector>

// Exactly Qt's drop shadow, but blurred only when a card's outline changes. Blurring a card
// takes milliseconds, and a card is redrawn with its shadow whenever anything inside it
// changes (a progress bar redraws it many times a second); what it shows changes often, its
// outline (the opacity of every pixel) seldom.
//
// Over the outline it was made for, Qt's drawing is the shadow with the card put over it; so
// for a card with the same outline it is that drawing less the old card plus the new one,
// which is exact wherever the card is opaque or clear and within rounding on its soft edge.
//
// A card that only grows or shrinks in height (a result fills it) would be blurred in the
// very turn that shows it, several cards at once. Its shadow is first stretched from the
// drawing of a known outline of the same width (rows of the straight sides repeated or
// left out), which differs from the blur by a few steps of shading, and blurred exactly on a
// later turn of the event loop, one card per turn.
class CardShadow : public QGraphicsDropShadowEffect
{
    Q_OBJECT
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    // How many times the shadow was blurred anew since this effect was made.
    int blurs() const { return blurs_; }

    // Takes over the outlines `earlier` has blurred, for an effect that replaces it on the
    // same card.
    void take_outlines(CardShadow& earlier) { outlines_ = std::move(earlier.outlines_); }

    // Whether the shadow last drawn is a stretched one still waiting for its exact blur.
    bool stretched() const { return !outlines_.empty() && !outlines_.front().exact; }

protected:
    void draw(QPainter* painter) override;

private:
    // Qt's own drawing of `source`, made into an image of the source's size.
    QImage qt_drawing(const QPixmap& source, QPoint offset);

    // A card as Qt's drawing was made for it, and that drawing; or, not exact, a stretched
    // stand-in for it.
    struct Outline
    {
        QImage source;
        QImage drawing;
        bool exact = true;
    };
    // A stand-in drawing for `fresh`, stretched from a known exact outline of the same width.
    bool stretch_known(const QImage& fresh);
    // Called on the turn given to this card's exact blur: the next drawing makes it.
    void blur_on_next_draw();
    friend class ExactBlurs;
    // The last outlines seen, newest first: a card that goes back and forth between two
    // (waiting and showing a result) is not blurred again either way.
    static constexpr std::size_t MAX_OUTLINES = 2;
    std::vector<Outline> outlines_;
    qint64 source_key_ = 0;  // the pixmap that `shown_` is for
    QImage shown_source_;    // that pixmap's pixels
    QImage shown_;
    int blurs_ = 0;
    bool blur_now_ = false;  // this card's turn for its exact blur has come
};
