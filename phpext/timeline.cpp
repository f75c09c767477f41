// add(), remove() and nextFrame() of SWFMovie and SWFSprite: the same on both timelines.
#include "php_ming.h"

namespace tevrano::phpext {

namespace {

// The timeline of $this movie or sprite, and the sprite itself; null after raising the
// Error of an uninitialised object.
swf::Timeline* thisTimeline(zval* self, const swf::Sprite** sprite = nullptr) {
    // Cleared first, because timelineAdd passes an uninitialised pointer and must find null for a
    // movie.
    if (sprite) {
        *sprite = nullptr;
    }
    // Whatever is not a movie is taken for a sprite, so only methods of these two classes may call
    // in here.
    if (instanceof_function(Z_OBJCE_P(self), ming_movie_ce)) {
        swf::Movie* movie = initialised(movieOf(self).movie, "SWFMovie");
        return movie ? &movie->timeline() : nullptr;
    }
    swf::Sprite* s = initialised(spriteOf(self).sprite, "SWFSprite");
    if (sprite) {
        *sprite = s;
    }
    return s ? &s->timeline() : nullptr;
}

}  // namespace

void timelineAdd(INTERNAL_FUNCTION_PARAMETERS) {
    const swf::Sprite* self;
    swf::Timeline* tl = thisTimeline(ZEND_THIS, &self);
    if (!tl) {
        RETURN_THROWS();
    }
    zval* obj;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_ZVAL(obj)
    ZEND_PARSE_PARAMETERS_END();
    // An action is not a character: it goes straight to the timeline, and the call returns no
    // display item.
    if (Z_TYPE_P(obj) == IS_OBJECT && instanceof_function(Z_OBJCE_P(obj), ming_action_ce)) {
        const auto& action = actionOf(obj).action;
        if (initialised(action, "SWFAction")) {
            guard([&] { tl->addAction(action); });
        }
        return;
    }
    std::shared_ptr<swf::Character> c = characterOf(obj);
    if (!c) {
        // characterOf may have raised its own error, which must not be replaced by the general
        // one.
        if (!EG(exception)) {
            wrongArgument(execute_data, 1, obj);
        }
        RETURN_THROWS();
    }
    if (self && c.get() == self) {
        zend_argument_value_error(1, "cannot be the sprite itself");
        RETURN_THROWS();
    }
    // Keeps the nesting free of cycles. If sprite A already holds B, then B.add(A) arrives with
    // self = B and c = A, and holds(A, B) refuses it. A movie has no `self`, so neither test
    // applies to it.
    if (self && holds(*c, self)) {
        zend_argument_value_error(
            1, "already holds this sprite (directly or through other sprites or buttons)");
        RETURN_THROWS();
    }
    guard([&] { returnItem(return_value, tl->add(std::move(c))); });
}

void timelineRemove(INTERNAL_FUNCTION_PARAMETERS) {
    zval* obj;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_OBJECT_OF_CLASS(obj, ming_item_ce)
    ZEND_PARSE_PARAMETERS_END();
    swf::Timeline* tl = thisTimeline(ZEND_THIS);
    // The item is checked only when the timeline is there, so no second error is raised on top of
    // the first.
    swf::DisplayItem* item = tl ? initialised(itemOf(obj).item, "SWFDisplayItem") : nullptr;
    if (item) {
        guard([&] { tl->remove(*item); });
    }
}

void timelineNextFrame(INTERNAL_FUNCTION_PARAMETERS) {
    ZEND_PARSE_PARAMETERS_NONE();
    if (swf::Timeline* tl = thisTimeline(ZEND_THIS)) {
        guard([&] { tl->nextFrame(); });
    }
}

}  // namespace tevrano::phpext
