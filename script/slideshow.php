<?
// Tevrano slideshow: builds a movie from the numbered slide pictures in the working
// folder. Every slide is revealed by an animated mask, then the movie halts with a red
// play button until the viewer clicks.

// ---- Header -------------------------------------------------------------------------
Ming_setScale(20.0);
ming_useswfversion(6);
$movie = new SWFMovie();
$movie->setRate(31);
$movie->setDimension(720, 540);
$movie->setBackground(0x33, 0x33, 0x33);

// One ceiling for the placeholder's depth and every mask's clip depth: a mask clips what
// is placed above it up to this depth. Each pass of the timeline places seven items at
// ever higher depths, two slides a pass, so presentations of over 4,000 slides stay below.
const SLIDESHOW_DEPTH_CEILING = 16000;

// ---- Pictures -----------------------------------------------------------------------
$picarray=array($picpic);
$piccount = count($picarray);
$pictures = array();
for ($i = 0; $i < $piccount; $i++) {
    $picfile = fopen("./" . $picarray[$i], "rb");
    $bitmap = new SWFBitmap($picfile);
    $picsprite = new SWFSprite();
    $picsprite->add($bitmap);
    $picsprite->nextframe();
    $pictures[$i] = $picsprite;
}

// ---- Mask generators ----------------------------------------------------------------
// Each takes the transition length and returns a new sprite whose filled area grows
// from nothing to (most of) the 720 x 540 picture, then halts. Most of them place copies
// of one filled piece, each in its start transform, and leave the growing to growMask;
// the two clock masks draw a new wedge in every frame instead (sweepMask). The helpers
// follow the fifteen generators.

// A full-height band widens from the left edge to the right edge.
function masktweenwipeLR($tl)
{
    $piece = maskPiece(maskRect(720, 540));
    $outer = new SWFSprite();
    $band = zeroWidthCopy($outer, $piece);
    return growMask($outer, $tl - 2, 1, array(array($band)));
}

// A full-height band widens from the right edge to the left edge.
function masktweenwipeRL($tl)
{
    $piece = maskPiece(maskRect(720, 540));
    $outer = new SWFSprite();
    $band = zeroWidthCopy($outer, $piece);
    $band->rotateto(180);
    $band->moveto(720, 540);
    return growMask($outer, $tl - 2, 1, array(array($band)));
}

// The left band together with a copy turned upright at (540,540), both widening.
function masktweenfromedges($tl)
{
    $piece = maskPiece(maskRect(720, 540));
    $outer = new SWFSprite();
    $first = zeroWidthCopy($outer, $piece);
    $second = zeroWidthCopy($outer, $piece);
    $second->rotateto(90);
    $second->moveto(540, 540);
    return growMask($outer, $tl - 2, 1, array(array($first, $second)));
}

// Two half-width bands open from the centre line towards the left and right edges.
function masktweenfromcenter($tl)
{
    $piece = maskPiece(maskRect(360, 540));
    $outer = new SWFSprite();
    $right = zeroWidthCopy($outer, $piece);
    $right->moveto(360, 0);
    $left = zeroWidthCopy($outer, $piece);
    $left->rotateto(180);
    $left->moveto(360, 540);
    return growMask($outer, $tl - 2, 1, array(array($right, $left)));
}

// A disc grows from the centre of the picture to radius 600.
function masktweencircle($tl)
{
    $circle = maskShape();
    $circle->drawcircle(400);
    return growFromCentre($tl, $circle);
}

// A sector of radius 400 sweeps counterclockwise from three o'clock to a full disc.
function masktweenclock($tl)
{
    return sweepMask($tl, "easeInOutQuad", 360);
}

// The same sector sweeping clockwise, slow at first and fastest at the end.
function masktweenclockR($tl)
{
    return sweepMask($tl, "easeInQuad", -360);
}

// A seven-pointed star, one point towards three o'clock, grows from the centre.
function masktweenstar($tl)
{
    $star = maskShape();
    drawStar($star, 4, "CCCCCC", "3F0000", 0, 0, 7, 270, 480);
    return growFromCentre($tl, $star);
}

// Spare: n full-width bars growing from the left, the even ones first, then the odd ones.
function masktweenbarsLR($tl)
{
    return fullHeightBars($tl, array(2, 4, 8, 16), "barFromLeft");
}

// Spare: n full-width bars growing from the right, the even ones first, then the odd ones.
function masktweenbarsRL($tl)
{
    return fullHeightBars($tl, array(8, 16), "barFromRight");
}

// Spare: bars over the top of the picture, the even ones from the left, then the odd
// ones from the right.
function masktweenbarsLRRL($tl)
{
    return topBars($tl, "barFromLeft", "barFromRight");
}

// Spare: bars over the top of the picture, the even ones from the right, then the odd
// ones from the left.
function masktweenbarsRLLR($tl)
{
    return topBars($tl, "barFromRight", "barFromLeft");
}

// Spare: a checkerboard at the top left, one colour of cells first, then the other.
function masktweencheck($tl)
{
    return checkerboard($tl, false);
}

// Spare: the checkerboard with every cell turned half round, growing from its far side.
function masktweencheckR($tl)
{
    return checkerboard($tl, true);
}

// Spare: bars over the top of the picture open up and down from their middle lines.
function masktweenbarsH($tl)
{
    $n = pickOne(array(8, 16));
    $h = 256 / $n + 2;
    $piece = maskPiece(maskRect(720, $h, -$h / 2));
    $outer = new SWFSprite();
    $bars = array();
    for ($k = 0; $k < $n; $k++) {
        $bars[$k] = $outer->add($piece);
        $bars[$k]->scaleto(1, 0);
        $bars[$k]->moveto(0, $h / 2 + $k * $h);
    }
    return growMask($outer, $tl, 1, array($bars), "y");
}

// -- What the generators share --

// A new shape with the masks' solid fill (its colour never shows).
function maskShape()
{
    $shape = new SWFShape();
    $shape->setLeftFill(255, 125, 0);
    return $shape;
}

// A new mask shape holding a w x h rectangle, four lines relative to the pen's start, so
// that its top-left corner lies at (0, top).
function maskRect($w, $h, $top = 0)
{
    $shape = maskShape();
    if ($top != 0) {
        $shape->movepento(0, $top);
    }
    $shape->drawLine($w, 0);
    $shape->drawLine(0, $h);
    $shape->drawLine(-$w, 0);
    $shape->drawLine(0, -$h);
    return $shape;
}

// The piece that a mask places in copies: a one-frame sprite showing the shape.
function maskPiece($shape)
{
    $piece = new SWFSprite();
    $piece->add($shape);
    $piece->nextframe();
    return $piece;
}

// One entry of the list, every entry equally likely; each call picks anew.
function pickOne($choices)
{
    return $choices[rand(0, count($choices) - 1)];
}

// A copy of the piece at width 0, to be widened by growMask.
function zeroWidthCopy($outer, $piece)
{
    $copy = $outer->add($piece);
    $copy->scaleto(0, 1);
    return $copy;
}

// Bar k of height h, growing rightwards from the left edge; bars overlap by one pixel.
function barFromLeft($outer, $piece, $k, $h)
{
    $bar = zeroWidthCopy($outer, $piece);
    $bar->moveto(0, $k * ($h - 1));
    return $bar;
}

// Bar k of height h, turned half round so that it grows leftwards from the right edge.
function barFromRight($outer, $piece, $k, $h)
{
    $bar = zeroWidthCopy($outer, $piece);
    $bar->rotateto(180);
    $bar->moveto(720, $h + $k * ($h - 1));
    return $bar;
}

// The bars (indexed by k) in two phases: the even k first, then the odd k.
function evenThenOdd($bars)
{
    $phases = array(array(), array());
    for ($k = 0; $k < count($bars); $k++) {
        $phases[$k % 2][] = $bars[$k];
    }
    return $phases;
}

// A mask whose one copy of the shape grows from the picture's centre to one and a half
// times its size.
function growFromCentre($tl, $shape)
{
    $piece = maskPiece($shape);
    $outer = new SWFSprite();
    $copy = $outer->add($piece);
    $copy->scaleto(0.001, 0.001);
    $copy->moveto(360, 270);
    return growMask($outer, $tl - 2, 1.5, array(array($copy)), "xy");
}

// n bars over the whole height, n picked from the choices, bar k placed by the function
// named `place` in the order of k; two phases, the even bars first.
function fullHeightBars($tl, $choices, $place)
{
    $n = pickOne($choices);
    $h = 540 / $n + 2;
    $piece = maskPiece(maskRect(720, $h));
    $outer = new SWFSprite();
    $bars = array();
    for ($k = 0; $k < $n; $k++) {
        $bars[$k] = $place($outer, $piece, $k, $h);
    }
    return growMask($outer, $tl / 2 - 4, 1, evenThenOdd($bars));
}

// 8 or 16 bars over the top 256 pixels: the even bars placed first, by the function named
// `evenplace`, then the odd ones by `oddplace`; two phases, the even bars first.
function topBars($tl, $evenplace, $oddplace)
{
    $n = pickOne(array(8, 16));
    $h = 256 / $n + 2;
    $piece = maskPiece(maskRect(720, $h));
    $outer = new SWFSprite();
    $bars = array();
    for ($k = 0; $k < $n; $k += 2) {
        $bars[$k] = $evenplace($outer, $piece, $k, $h);
    }
    for ($k = 1; $k < $n; $k += 2) {
        $bars[$k] = $oddplace($outer, $piece, $k, $h);
    }
    return growMask($outer, $tl / 2 - 8, 1, evenThenOdd($bars));
}

// A checkerboard of n x n cells over the top-left 256 pixels, n 4 or 8. Cell (a, b) lies in
// column a and row b, placed column by column; a turned cell is rotated half round and
// grows from its far side. Two phases: the cells where a + b is even first.
function checkerboard($tl, $turned)
{
    $n = pickOne(array(4, 8));
    $s = 256 / $n + 2;
    $piece = maskPiece(maskRect($s, $s));
    $outer = new SWFSprite();
    $cells = array();
    for ($a = 0; $a < $n; $a++) {
        for ($b = 0; $b < $n; $b++) {
            $cell = zeroWidthCopy($outer, $piece);
            if ($turned) {
                $cell->moveto($s + $a * ($s - 1), $s + $b * ($s - 1));
                $cell->rotate(180);
            } else {
                $cell->moveto($a * ($s - 1), $b * ($s - 1));
            }
            $cells[$a][$b] = $cell;
        }
    }
    $phases = array(array(), array());
    for ($a = 0; $a < $n; $a += 2) {
        for ($b = 0; $b < $n; $b += 2) {
            $phases[0][] = $cells[$a][$b];
            $phases[0][] = $cells[$a + 1][$b + 1];
        }
        for ($b = 1; $b < $n; $b += 2) {
            $phases[1][] = $cells[$a][$b];
            $phases[1][] = $cells[$a + 1][$b - 1];
        }
    }
    return growMask($outer, $tl / 2 - 4, 1, $phases);
}

// Ends the first frame, in which every copy stands at its start size, then grows the
// copies phase by phase: over d steps, one frame a step, each copy of the phase is scaled
// to the eased value (from 0 to end) along x, y or both ("x", "y", "xy"). The copies of
// an earlier phase keep their full size. Ends with the halt.
function growMask($outer, $d, $end, $phases, $grow = "x")
{
    $outer->nextframe();
    foreach ($phases as $copies) {
        $c = 0;
        while ($c < $d) {
            $c = $c + 1;
            $v = easeInOutQuad($c, 0, $end, $d);
            foreach ($copies as $copy) {
                if ($grow == "x") {
                    $copy->scaleto($v, 1);
                } elseif ($grow == "y") {
                    $copy->scaleto(1, $v);
                } else {
                    $copy->scaleto($v, $v);
                }
            }
            $outer->nextframe();
        }
    }
    return haltMask($outer);
}

// A sector of radius 400 around the picture's centre whose arc the easing function takes
// from 0 to sweep degrees over T - 2 steps: a new wedge in every frame, the last one
// removed. drawWedge's style file gives the wedge its fill.
function sweepMask($tl, $easing, $sweep)
{
    $d = $tl - 2;
    $outer = new SWFSprite();
    $wedge = null;
    $c = 0;
    while ($c < $d) {
        $c = $c + 1;
        if ($c > 1) {
            $outer->remove($wedge);
        }
        $v = $easing($c, 0, $sweep, $d);
        $shape = new SWFShape();
        drawWedge($shape, 0, "cccccc", "ff0000", 0, 0, 0, $v, 400);
        $wedge = $outer->add($shape);
        $wedge->moveto(360, 270);
        $outer->nextframe();
    }
    return haltMask($outer);
}

// The last frame of every mask: a stop action, so that the sprite keeps its full area
// instead of starting over.
function haltMask($sprite)
{
    $sprite->add(new SWFAction("stop();"));
    $sprite->nextframe();
    return $sprite;
}

// ---- Easing -------------------------------------------------------------------------
// t: the current step, b: the start value, c: the total change, d: the steps in all.

function easeInQuad($t, $b, $c, $d)
{
    $u = $t / $d;
    return $c * $u * $u + $b;
}

function easeOutQuad($t, $b, $c, $d)
{
    $u = $t / $d;
    return -$c * $u * ($u - 2) + $b;
}

function easeInOutQuad($t, $b, $c, $d)
{
    $u = $t / ($d / 2);
    if ($u < 1) {
        return $c / 2 * $u * $u + $b;
    }
    $w = $u - 1;
    return -$c / 2 * ($w * ($w - 2) - 1) + $b;
}

// ---- Drawing ------------------------------------------------------------------------
// Every argument has a default so that a short call returns quietly instead of failing;
// the argument count decides what is drawn. Colours are six hexadecimal digits.

// A star of the given number of points around (x,y); the caller sets the fill.
function drawStar($shape = null, $linewidth = null, $linecolor = null, $fillcolor = null,
                  $x = null, $y = null, $points = null, $innerradius = null,
                  $outerradius = null)
{
    $argcount = func_num_args();
    if ($argcount < 9) {
        return;
    }
    $startangle = 0;
    if ($argcount == 10) {
        $startangle = func_get_arg(9);
    }
    $k = abs($points);
    if ($k <= 2) {
        return;
    }
    $step = 2 * M_PI / $points;
    $half = $step / 2;
    $start = $startangle * M_PI / 180;
    $shape->movepento($x + cos($start) * $outerradius, $y - sin($start) * $outerradius);
    for ($j = 1; $j <= $k; $j++) {
        $angle = $start + $j * $step - $half;
        $shape->drawlineto($x + cos($angle) * $innerradius, $y - sin($angle) * $innerradius);
        $angle = $start + $j * $step;
        $shape->drawlineto($x + cos($angle) * $outerradius, $y - sin($angle) * $outerradius);
    }
}

// A wedge around (x,y) from the start angle over the arc (counterclockwise when
// positive), drawn from wherever the pen stands and ending at the centre.
function drawWedge($shape = null, $linewidth = null, $linecolor = null, $fillcolor = null,
                   $x = null, $y = null, $startangle = null, $arc = null, $radius = null)
{
    $argcount = func_num_args();
    if ($argcount < 9) {
        return;
    }
    $yradius = $radius;
    if ($argcount == 10) {
        $yradius = func_get_arg(9);
    }
    include "convertcolors.php";
    if (abs($arc) > 360) {
        $arc = 360;
    }
    $segments = ceil(abs($arc) / 45);
    if ($segments == 0) {
        return;
    }
    $segangle = $arc / $segments;
    $theta = -($segangle * M_PI / 180);
    $a = -($startangle * M_PI / 180);
    $shape->drawlineto($x + cos($startangle * M_PI / 180) * $radius,
                       $y + sin(-($startangle * M_PI / 180)) * $yradius);
    for ($i = 0; $i < $segments; $i++) {
        $a = $a + $theta;
        $middle = $a - $theta / 2;
        $ax = $x + cos($a) * $radius;
        $ay = $y + sin($a) * $yradius;
        $cx = $x + cos($middle) * ($radius / cos($theta / 2));
        $cy = $y + sin($middle) * ($yradius / cos($theta / 2));
        $shape->drawcurveto($cx, $cy, $ax, $ay);
    }
    $shape->drawlineto($x, $y);
}

// A rectangle with (x,y) as its top-left corner, clockwise from the top edge, with
// rounded corners when a corner radius is given.
function drawRect($shape = null, $linewidth = null, $linecolor = null, $fillcolor = null,
                  $x = null, $y = null, $width = null, $height = null)
{
    $argcount = func_num_args();
    if ($argcount < 8) {
        return;
    }
    $r = 0;
    if ($argcount == 9) {
        $r = func_get_arg(8);
    }
    include "convertcolors.php";
    if ($r > 0) {
        if ($r > min($width, $height) / 2) {
            $r = min($width, $height) / 2;
        }
        $theta = M_PI / 4;
        $shape->movepento($x + $r, $y);
        $shape->drawlineto($x + $width - $r, $y);
        // Corner centres in drawing order, each followed by the straight edge after it.
        $corners = array(
            array($x + $width - $r, $y + $r, $x + $width, $y + $height - $r),
            array($x + $width - $r, $y + $height - $r, $x + $r, $y + $height),
            array($x + $r, $y + $height - $r, $x, $y + $r),
            array($x + $r, $y + $r, null, null),
        );
        $a = -M_PI / 2;
        foreach ($corners as $corner) {
            for ($half = 0; $half < 2; $half++) {
                $shape->drawcurveto($corner[0] + cos($a + $theta / 2) * $r / cos($theta / 2),
                                    $corner[1] + sin($a + $theta / 2) * $r / cos($theta / 2),
                                    $corner[0] + cos($a + $theta) * $r,
                                    $corner[1] + sin($a + $theta) * $r);
                $a = $a + $theta;
            }
            if ($corner[2] !== null) {
                $shape->drawlineto($corner[2], $corner[3]);
            }
        }
    } else {
        $shape->movepento($x, $y);
        $shape->drawlineto($x + $width, $y);
        $shape->drawlineto($x + $width, $y + $height);
        $shape->drawlineto($x, $y + $height);
        $shape->drawlineto($x, $y);
    }
}

// ---- Placeholder and lead-in --------------------------------------------------------
$lastmask = new SWFShape();
$placeholder = $movie->add($lastmask);
$placeholder->moveto(147, 72);
$placeholder->setdepth(SLIDESHOW_DEPTH_CEILING);
for ($k = 0; $k < 20; $k++) {
    $movie->nextframe();
}

// ---- Rotation table and masks -------------------------------------------------------
$rotation = array(
    "masktweenwipeLR",
    "masktweenwipeRL",
    "masktweenfromedges",
    "masktweenfromcenter",
    "masktweencircle",
    "masktweenclock",
    "masktweenclockR",
    "masktweenstar",
);
$tl=$tlspeed;
$masks = array();
$j = 0;
for ($i = 0; $i < $piccount; $i++) {
    if ($j > 7) {
        $j = 0;
    }
    $generator = $rotation[$j];
    $masks[$i] = $generator($tl);
    $masks[$i]->tl = $tl;
    $j = $j + 1;
}

// ---- Timeline -----------------------------------------------------------------------
// A red triangle pointing right, 30 x 40, that resumes the movie when clicked.
function addPlayButton($movie, $x, $y)
{
    $triangle = new SWFShape();
    $triangle->setRightFill($triangle->addFill(0xff, 0, 0));
    $triangle->drawLine(30, 20);
    $triangle->drawLine(-30, 20);
    $triangle->drawLine(0, -40);
    $button = new SWFButton();
    $button->addShape($triangle,
                      SWFBUTTON_HIT | SWFBUTTON_UP | SWFBUTTON_DOWN | SWFBUTTON_OVER);
    $button->addAction(new SWFAction("play();"), SWFBUTTON_MOUSEUP | SWFBUTTON_MOUSEUPOUTSIDE);
    $placed = $movie->add($button);
    $placed->moveTo($x, $y);
}

$halt = "\n\tstop();\n\tstopped=true;";
$passes = 0;
$secondpic = null;
$i = 0;
while ($i < $piccount) {
    // The first slide of the pass: revealed, then a halt.
    for ($k = 0; $k < 15; $k++) {
        $movie->nextframe();
    }
    $firstmasksprite = $masks[$i % $piccount];
    $firstmask = $movie->add($firstmasksprite);
    $firstmask->moveto(10, 10);
    $firstmask->setMaskLevel(SLIDESHOW_DEPTH_CEILING);
    $firstpic = $movie->add($pictures[$i]);
    $firstpic->moveto(10, 10);
    for ($k = 0; $k < $firstmasksprite->tl; $k++) {
        $movie->nextframe();
    }
    $movie->remove($firstmask);
    if ($passes > 0) {
        $movie->remove($secondpic);
    }
    $passes = $passes + 1;
    $movie->nextframe();
    $i = $i + 1;
    $movie->add(new SWFAction($halt));
    addPlayButton($movie, 640, 480);

    // The second slide: placed over the first and revealed while the movie halts.
    for ($k = 0; $k < 15; $k++) {
        $movie->nextframe();
    }
    $secondmasksprite = $masks[$i % $piccount];
    $secondmask = $movie->add($secondmasksprite);
    $secondmask->moveto(10, 10);
    $secondmask->setMaskLevel(SLIDESHOW_DEPTH_CEILING);
    $movie->add(new SWFAction($halt));
    addPlayButton($movie, 160, 120);
    $secondpic = $movie->add($pictures[$i % $piccount]);
    $secondpic->moveto(10, 10);
    $movie->add(new SWFAction($halt));
    addPlayButton($movie, 640, 480);
    for ($k = 0; $k < $secondmasksprite->tl; $k++) {
        $movie->nextframe();
    }
    $movie->remove($secondmask);
    $movie->remove($firstpic);
    $movie->nextframe();
    $i = $i + 1;
}

// ---- Saving -------------------------------------------------------------------------
$moviefile = basename(__FILE__, ".php") . ".swf";
$movie->save($moviefile, 9);
?>




