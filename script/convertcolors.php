<?php
// Line and fill style for the slideshow's drawWedge and drawRect.
//
// Included inside those functions, where $shape, $linewidth, $linecolor and $fillcolor
// are the call's own arguments; colours are six hexadecimal digits ("ff0000", "3F0000").
// It only sets styles: it draws nothing, leaves the pen where it stands, defines nothing
// and uses no variables of its own, so the caller's variables stay as they were and it
// can be included any number of times in one run.
//
// The solid fill goes on the side of the outline that faces its inside: a wedge with a
// positive arc (or one clamped to a full disc) runs counterclockwise on the stage and has
// its inside on the left; a negative arc and the rectangle run clockwise, inside on the
// right. A colour that is not six hexadecimal digits sets no style.

if (isset($shape) && is_object($shape)) {
    if (isset($fillcolor) && is_scalar($fillcolor) && strlen((string)$fillcolor) == 6
        && strspn((string)$fillcolor, "0123456789abcdefABCDEF") == 6) {
        if (isset($arc) && is_numeric($arc) && ($arc >= 0 || $arc < -360)) {
            $shape->setLeftFill(hexdec(substr((string)$fillcolor, 0, 2)),
                                hexdec(substr((string)$fillcolor, 2, 2)),
                                hexdec(substr((string)$fillcolor, 4, 2)));
        } else {
            $shape->setRightFill(hexdec(substr((string)$fillcolor, 0, 2)),
                                 hexdec(substr((string)$fillcolor, 2, 2)),
                                 hexdec(substr((string)$fillcolor, 4, 2)));
        }
    }
    if (isset($linewidth) && is_numeric($linewidth) && $linewidth > 0
        && method_exists($shape, "setLine")
        && isset($linecolor) && is_scalar($linecolor) && strlen((string)$linecolor) == 6
        && strspn((string)$linecolor, "0123456789abcdefABCDEF") == 6) {
        $shape->setLine($linewidth, hexdec(substr((string)$linecolor, 0, 2)),
                        hexdec(substr((string)$linecolor, 2, 2)),
                        hexdec(substr((string)$linecolor, 4, 2)));
    }
}
