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
// from nothing to (most of) the 720 x 540 picture, then halts.

// A full-height band widens from the left edge to the right edge.
function masktweenwipeLR($tl)
{
    $d = $tl - 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawLine(720, 0);
    $base->drawLine(0, 540);
    $base->drawLine(-720, 0);
    $base->drawLine(0, -540);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $band = $outer->add($inner);
    $band->scaleto(0, 1);
    $outer->nextframe();
    $c = 0;
    while ($c < $d) {
        $c = $c + 1;
        $v = easeInOutQuad($c, 0, 1, $d);
        $band->scaleto($v, 1);
        $outer->nextframe();
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// A full-height band widens from the right edge to the left edge.
function masktweenwipeRL($tl)
{
    $d = $tl - 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawLine(720, 0);
    $base->drawLine(0, 540);
    $base->drawLine(-720, 0);
    $base->drawLine(0, -540);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $band = $outer->add($inner);
    $band->scaleto(0, 1);
    $band->rotateto(180);
    $band->moveto(720, 540);
    $outer->nextframe();
    $c = 0;
    while ($c < $d) {
        $c = $c + 1;
        $v = easeInOutQuad($c, 0, 1, $d);
        $band->scaleto($v, 1);
        $outer->nextframe();
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// The left band together with a copy turned upright at (540,540), both widening.
function masktweenfromedges($tl)
{
    $d = $tl - 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawLine(720, 0);
    $base->drawLine(0, 540);
    $base->drawLine(-720, 0);
    $base->drawLine(0, -540);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $first = $outer->add($inner);
    $first->scaleto(0, 1);
    $second = $outer->add($inner);
    $second->scaleto(0, 1);
    $second->rotateto(90);
    $second->moveto(540, 540);
    $outer->nextframe();
    $c = 0;
    while ($c < $d) {
        $c = $c + 1;
        $v = easeInOutQuad($c, 0, 1, $d);
        $first->scaleto($v, 1);
        $second->scaleto($v, 1);
        $outer->nextframe();
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// Two half-width bands open from the centre line towards the left and right edges.
function masktweenfromcenter($tl)
{
    $d = $tl - 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawLine(360, 0);
    $base->drawLine(0, 540);
    $base->drawLine(-360, 0);
    $base->drawLine(0, -540);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $right = $outer->add($inner);
    $right->scaleto(0, 1);
    $right->moveto(360, 0);
    $left = $outer->add($inner);
    $left->scaleto(0, 1);
    $left->rotateto(180);
    $left->moveto(360, 540);
    $outer->nextframe();
    $c = 0;
    while ($c < $d) {
        $c = $c + 1;
        $v = easeInOutQuad($c, 0, 1, $d);
        $right->scaleto($v, 1);
        $left->scaleto($v, 1);
        $outer->nextframe();
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// A disc grows from the centre of the picture to radius 600.
function masktweencircle($tl)
{
    $d = $tl - 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawcircle(400);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $disc = $outer->add($inner);
    $disc->scaleto(0.001, 0.001);
    $disc->moveto(360, 270);
    $outer->nextframe();
    $c = 0;
    while ($c < $d) {
        $c = $c + 1;
        $v = easeInOutQuad($c, 0, 1.5, $d);
        $disc->scaleto($v, $v);
        $outer->nextframe();
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// A sector of radius 400 sweeps counterclockwise from three o'clock to a full disc.
function masktweenclock($tl)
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
        $v = easeInOutQuad($c, 0, 360, $d);
        $shape = new SWFShape();
        drawWedge($shape, 0, "cccccc", "ff0000", 0, 0, 0, $v, 400);
        $wedge = $outer->add($shape);
        $wedge->moveto(360, 270);
        $outer->nextframe();
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// The same sector sweeping clockwise, slow at first and fastest at the end.
function masktweenclockR($tl)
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
        $v = easeInQuad($c, 0, -360, $d);
        $shape = new SWFShape();
        drawWedge($shape, 0, "cccccc", "ff0000", 0, 0, 0, $v, 400);
        $wedge = $outer->add($shape);
        $wedge->moveto(360, 270);
        $outer->nextframe();
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// A seven-pointed star, one point towards three o'clock, grows from the centre.
function masktweenstar($tl)
{
    $d = $tl - 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    drawStar($base, 4, "CCCCCC", "3F0000", 0, 0, 7, 270, 480);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $star = $outer->add($inner);
    $star->scaleto(0.001, 0.001);
    $star->moveto(360, 270);
    $outer->nextframe();
    $c = 0;
    while ($c < $d) {
        $c = $c + 1;
        $v = easeInOutQuad($c, 0, 1.5, $d);
        $star->scaleto($v, $v);
        $outer->nextframe();
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// Spare: n full-width bars growing from the left, the even ones first, then the odd ones.
function masktweenbarsLR($tl)
{
    $d = $tl / 2 - 4;
    $choices = array(2, 4, 8, 16);
    $n = $choices[rand(0, count($choices) - 1)];
    $h = 540 / $n + 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawLine(720, 0);
    $base->drawLine(0, $h);
    $base->drawLine(-720, 0);
    $base->drawLine(0, -$h);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $bars = array();
    for ($k = 0; $k < $n; $k++) {
        $bars[$k] = $outer->add($inner);
        $bars[$k]->scaleto(0, 1);
        $bars[$k]->moveto(0, $k * ($h - 1));
    }
    $outer->nextframe();
    for ($phase = 0; $phase < 2; $phase++) {
        $c = 0;
        while ($c < $d) {
            $c = $c + 1;
            $v = easeInOutQuad($c, 0, 1, $d);
            for ($k = $phase; $k < $n; $k += 2) {
                $bars[$k]->scaleto($v, 1);
            }
            $outer->nextframe();
        }
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// Spare: n full-width bars growing from the right, the even ones first, then the odd ones.
function masktweenbarsRL($tl)
{
    $d = $tl / 2 - 4;
    $choices = array(8, 16);
    $n = $choices[rand(0, count($choices) - 1)];
    $h = 540 / $n + 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawLine(720, 0);
    $base->drawLine(0, $h);
    $base->drawLine(-720, 0);
    $base->drawLine(0, -$h);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $bars = array();
    for ($k = 0; $k < $n; $k++) {
        $bars[$k] = $outer->add($inner);
        $bars[$k]->scaleto(0, 1);
        $bars[$k]->rotateto(180);
        $bars[$k]->moveto(720, $h + $k * ($h - 1));
    }
    $outer->nextframe();
    for ($phase = 0; $phase < 2; $phase++) {
        $c = 0;
        while ($c < $d) {
            $c = $c + 1;
            $v = easeInOutQuad($c, 0, 1, $d);
            for ($k = $phase; $k < $n; $k += 2) {
                $bars[$k]->scaleto($v, 1);
            }
            $outer->nextframe();
        }
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// Spare: bars over the top of the picture, the even ones from the left, then the odd
// ones from the right.
function masktweenbarsLRRL($tl)
{
    $d = $tl / 2 - 8;
    $choices = array(8, 16);
    $n = $choices[rand(0, count($choices) - 1)];
    $h = 256 / $n + 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawLine(720, 0);
    $base->drawLine(0, $h);
    $base->drawLine(-720, 0);
    $base->drawLine(0, -$h);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $bars = array();
    for ($k = 0; $k < $n; $k += 2) {
        $bars[$k] = $outer->add($inner);
        $bars[$k]->scaleto(0, 1);
        $bars[$k]->moveto(0, $k * ($h - 1));
    }
    for ($k = 1; $k < $n; $k += 2) {
        $bars[$k] = $outer->add($inner);
        $bars[$k]->scaleto(0, 1);
        $bars[$k]->rotateto(180);
        $bars[$k]->moveto(720, $h + $k * ($h - 1));
    }
    $outer->nextframe();
    for ($phase = 0; $phase < 2; $phase++) {
        $c = 0;
        while ($c < $d) {
            $c = $c + 1;
            $v = easeInOutQuad($c, 0, 1, $d);
            for ($k = $phase; $k < $n; $k += 2) {
                $bars[$k]->scaleto($v, 1);
            }
            $outer->nextframe();
        }
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// Spare: bars over the top of the picture, the even ones from the right, then the odd
// ones from the left.
function masktweenbarsRLLR($tl)
{
    $d = $tl / 2 - 8;
    $choices = array(8, 16);
    $n = $choices[rand(0, count($choices) - 1)];
    $h = 256 / $n + 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawLine(720, 0);
    $base->drawLine(0, $h);
    $base->drawLine(-720, 0);
    $base->drawLine(0, -$h);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $bars = array();
    for ($k = 0; $k < $n; $k += 2) {
        $bars[$k] = $outer->add($inner);
        $bars[$k]->scaleto(0, 1);
        $bars[$k]->rotateto(180);
        $bars[$k]->moveto(720, $h + $k * ($h - 1));
    }
    for ($k = 1; $k < $n; $k += 2) {
        $bars[$k] = $outer->add($inner);
        $bars[$k]->scaleto(0, 1);
        $bars[$k]->moveto(0, $k * ($h - 1));
    }
    $outer->nextframe();
    for ($phase = 0; $phase < 2; $phase++) {
        $c = 0;
        while ($c < $d) {
            $c = $c + 1;
            $v = easeInOutQuad($c, 0, 1, $d);
            for ($k = $phase; $k < $n; $k += 2) {
                $bars[$k]->scaleto($v, 1);
            }
            $outer->nextframe();
        }
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// Spare: a checkerboard at the top left, one colour of cells first, then the other.
function masktweencheck($tl)
{
    $d = $tl / 2 - 4;
    $choices = array(4, 8);
    $n = $choices[rand(0, count($choices) - 1)];
    $s = 256 / $n + 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawLine($s, 0);
    $base->drawLine(0, $s);
    $base->drawLine(-$s, 0);
    $base->drawLine(0, -$s);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $cells = array();
    for ($a = 0; $a < $n; $a++) {
        for ($b = 0; $b < $n; $b++) {
            $cells[$a][$b] = $outer->add($inner);
            $cells[$a][$b]->scaleto(0, 1);
            $cells[$a][$b]->moveto($a * ($s - 1), $b * ($s - 1));
        }
    }
    $outer->nextframe();
    for ($phase = 0; $phase < 2; $phase++) {
        $c = 0;
        while ($c < $d) {
            $c = $c + 1;
            $v = easeInOutQuad($c, 0, 1, $d);
            for ($a = 0; $a < $n; $a += 2) {
                if ($phase == 0) {
                    for ($b = 0; $b < $n; $b += 2) {
                        $cells[$a][$b]->scaleto($v, 1);
                        $cells[$a + 1][$b + 1]->scaleto($v, 1);
                    }
                } else {
                    for ($b = 1; $b < $n; $b += 2) {
                        $cells[$a][$b]->scaleto($v, 1);
                        $cells[$a + 1][$b - 1]->scaleto($v, 1);
                    }
                }
            }
            $outer->nextframe();
        }
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// Spare: the checkerboard with every cell turned half round, growing from its far side.
function masktweencheckR($tl)
{
    $d = $tl / 2 - 4;
    $choices = array(4, 8);
    $n = $choices[rand(0, count($choices) - 1)];
    $s = 256 / $n + 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->drawLine($s, 0);
    $base->drawLine(0, $s);
    $base->drawLine(-$s, 0);
    $base->drawLine(0, -$s);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $cells = array();
    for ($a = 0; $a < $n; $a++) {
        for ($b = 0; $b < $n; $b++) {
            $cells[$a][$b] = $outer->add($inner);
            $cells[$a][$b]->scaleto(0, 1);
            $cells[$a][$b]->moveto($s + $a * ($s - 1), $s + $b * ($s - 1));
            $cells[$a][$b]->rotate(180);
        }
    }
    $outer->nextframe();
    for ($phase = 0; $phase < 2; $phase++) {
        $c = 0;
        while ($c < $d) {
            $c = $c + 1;
            $v = easeInOutQuad($c, 0, 1, $d);
            for ($a = 0; $a < $n; $a += 2) {
                if ($phase == 0) {
                    for ($b = 0; $b < $n; $b += 2) {
                        $cells[$a][$b]->scaleto($v, 1);
                        $cells[$a + 1][$b + 1]->scaleto($v, 1);
                    }
                } else {
                    for ($b = 1; $b < $n; $b += 2) {
                        $cells[$a][$b]->scaleto($v, 1);
                        $cells[$a + 1][$b - 1]->scaleto($v, 1);
                    }
                }
            }
            $outer->nextframe();
        }
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
}

// Spare: bars over the top of the picture open up and down from their middle lines.
function masktweenbarsH($tl)
{
    $d = $tl;
    $choices = array(8, 16);
    $n = $choices[rand(0, count($choices) - 1)];
    $h = 256 / $n + 2;
    $base = new SWFShape();
    $base->setLeftFill(255, 125, 0);
    $base->movepento(0, -$h / 2);
    $base->drawLine(720, 0);
    $base->drawLine(0, $h);
    $base->drawLine(-720, 0);
    $base->drawLine(0, -$h);
    $inner = new SWFSprite();
    $inner->add($base);
    $inner->nextframe();
    $outer = new SWFSprite();
    $bars = array();
    for ($k = 0; $k < $n; $k++) {
        $bars[$k] = $outer->add($inner);
        $bars[$k]->scaleto(1, 0);
        $bars[$k]->moveto(0, $h / 2 + $k * $h);
    }
    $outer->nextframe();
    $c = 0;
    while ($c < $d) {
        $c = $c + 1;
        $v = easeInOutQuad($c, 0, 1, $d);
        for ($k = 0; $k < $n; $k++) {
            $bars[$k]->scaleto(1, $v);
        }
        $outer->nextframe();
    }
    $outer->add(new SWFAction("stop();"));
    $outer->nextframe();
    return $outer;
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




