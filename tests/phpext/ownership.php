<?php
// Sprites and buttons added into each other in every way a script may try, many times over:
// whatever is refused or taken off, nothing outlives the script. The test runs under
// valgrind's leak check (or the leak checker of a sanitizer build), which fails it for any
// block lost. Run with: php -n -d extension=ming.so ownership.php
$refused = 0;
ob_start();  // the movies written below
for ($k = 0; $k < 300; $k++) {
    $a = new SWFSprite();
    $b = new SWFSprite();
    $btn = new SWFButton();
    $a->add($b);
    $b->add(new SWFShape());
    $btn->addShape($a, SWFBUTTON_UP);
    $b->nextFrame();
    $d = new SWFSprite();
    $d->add($btn);
    foreach ([fn() => $b->add($a), fn() => $b->add($btn), fn() => $btn->addShape($d, SWFBUTTON_HIT)] as $cycle) {
        try {
            $cycle();
        } catch (ValueError $e) {
            $refused++;
        }
    }
    // Added and taken off before its frame was written: the other way round is then taken.
    $c = new SWFSprite();
    $c->add($a)->remove();
    $a->add($c);
    $item = $a->add(new SWFShape());
    $a->nextFrame();
    $item->remove();
    $a->nextFrame();
    $m = new SWFMovie();
    $m->add($btn);
    $m->nextFrame();
    $m->output(-1);
}
ob_end_clean();
if ($refused !== 3 * 300) {
    fwrite(STDERR, "FAIL: $refused of 900 cycles refused\n");
    exit(1);
}
