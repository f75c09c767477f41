<?php

/**
 * The movie API of the slideshow script. Signatures only: the bodies are in the
 * extension's C++ sources, one file a class. Lengths are in units of the scale
 * (ming_setscale, 20 twips by default: one unit is one pixel).
 *
 * @generate-class-entries
 */

function ming_setscale(float $scale): void {}

function ming_useswfversion(int $version): void {}

/** The event flag of a key press of one character from chr(1) to chr(127), for SWFButton::addAction. */
function swfbutton_keypress(string $key): int {}

/** @not-serializable */
#[\AllowDynamicProperties]
class SWFMovie
{
    /** A movie of the version that ming_useswfversion set, unless one is given. */
    public function __construct(?int $version = null) {}

    public function setRate(float $rate): void {}

    public function setDimension(float $width, float $height): void {}

    public function setBackground(int $red, int $green, int $blue): void {}

    /** An action runs when the frame plays; anything else is placed at the next depth. */
    public function add(SWFShape|SWFSprite|SWFBitmap|SWFButton|SWFAction $object): ?SWFDisplayItem {}

    public function remove(SWFDisplayItem $item): void {}

    public function nextFrame(): void {}

    /** Returns the number of bytes written; -1: no compression, 0 to 9: zlib at that level. */
    public function save(string $filename, int $compression = -1): int {}

    /** @param resource $stream */
    public function saveToFile($stream, int $compression = -1): int {}

    public function output(int $compression = -1): int {}
}

/** @not-serializable */
#[\AllowDynamicProperties]
class SWFSprite
{
    public function __construct() {}

    /** Anything that holds this sprite is refused: a sprite cannot contain itself. */
    public function add(SWFShape|SWFSprite|SWFBitmap|SWFButton|SWFAction $object): ?SWFDisplayItem {}

    public function remove(SWFDisplayItem $item): void {}

    public function nextFrame(): void {}
}

/** @not-serializable */
#[\AllowDynamicProperties]
class SWFShape
{
    public function __construct() {}

    /** A width alone draws black lines; a width of 0 draws none. */
    public function setLine(float $width, int $red = UNKNOWN, int $green = UNKNOWN, int $blue = UNKNOWN, int $alpha = 255): void {}

    /** A fill of this or another shape, null for none, or red, green, blue and alpha. */
    public function setLeftFill(SWFFill|int|null $fill_or_red, int $green = UNKNOWN, int $blue = UNKNOWN, int $alpha = 255): void {}

    /** A fill of this or another shape, null for none, or red, green, blue and alpha. */
    public function setRightFill(SWFFill|int|null $fill_or_red, int $green = UNKNOWN, int $blue = UNKNOWN, int $alpha = 255): void {}

    /**
     * A solid fill of red, green, blue and alpha, or a fill with a bitmap and its flags
     * (SWFFILL_CLIPPED_BITMAP when left out, or SWFFILL_TILED_BITMAP).
     */
    public function addFill(SWFBitmap|int $fill_or_red, int $green = UNKNOWN, int $blue = UNKNOWN, int $alpha = 255): SWFFill {}

    public function movePenTo(float $x, float $y): void {}

    public function movePen(float $x, float $y): void {}

    public function drawLineTo(float $x, float $y): void {}

    public function drawLine(float $x, float $y): void {}

    public function drawCurveTo(float $controlx, float $controly, float $anchorx, float $anchory): void {}

    public function drawCurve(float $controlx, float $controly, float $anchorx, float $anchory): void {}

    public function drawCircle(float $radius): void {}

    public function getPenX(): float {}

    public function getPenY(): float {}
}

/** @not-serializable */
#[\AllowDynamicProperties]
class SWFFill
{
}

/** @not-serializable */
#[\AllowDynamicProperties]
class SWFBitmap
{
    /** @param resource|string $file an open file or a file name of a baseline JPEG */
    public function __construct($file) {}

    public function getWidth(): int {}

    public function getHeight(): int {}
}

/** @not-serializable */
#[\AllowDynamicProperties]
class SWFAction
{
    public function __construct(string $script) {}
}

/** @not-serializable */
#[\AllowDynamicProperties]
class SWFButton
{
    public function __construct() {}

    public function addShape(SWFShape|SWFBitmap|SWFSprite $character, int $flags): void {}

    public function addAction(SWFAction $action, int $flags): void {}

    /** For SWFBUTTON_MOUSEUP when no flags are given. */
    public function setAction(SWFAction $action, int $flags = UNKNOWN): void {}
}

/** @not-serializable */
#[\AllowDynamicProperties]
class SWFDisplayItem
{
    public function moveTo(float $x, float $y): void {}

    public function move(float $x, float $y): void {}

    /** The y scale is the x scale when left out. */
    public function scaleTo(float $x, ?float $y = null): void {}

    /** The y factor is the x factor when left out. */
    public function scale(float $x, ?float $y = null): void {}

    public function rotateTo(float $degrees): void {}

    public function rotate(float $degrees): void {}

    public function setDepth(int $depth): void {}

    public function setMaskLevel(int $depth): void {}

    public function setName(string $name): void {}

    public function remove(): void {}

    public function getDepth(): int {}

    public function getX(): float {}

    public function getY(): float {}

    public function getXScale(): float {}

    public function getYScale(): float {}

    public function getRotation(): float {}
}
