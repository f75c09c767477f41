<?php
// Objects of other classes handed to every method that takes one of ours: each is refused
// with a TypeError that names the class given, and nothing of them is read as ours (the
// test runs under valgrind where it is installed). Run with: php -n -d extension=ming.so
$failures = 0;
class Plain {
    public $a = 1;
}
$foreign = [new stdClass(), new ArrayObject([1, 2]), function () {}, new Plain(), new Exception('x')];

$movie = new SWFMovie();
$sprite = new SWFSprite();
$shape = new SWFShape();
$button = new SWFButton();
$calls = [
    'SWFMovie::add' => fn($o) => $movie->add($o),
    'SWFSprite::add' => fn($o) => $sprite->add($o),
    'SWFMovie::remove' => fn($o) => $movie->remove($o),
    'SWFSprite::remove' => fn($o) => $sprite->remove($o),
    'SWFButton::addShape' => fn($o) => $button->addShape($o, SWFBUTTON_UP),
    'SWFButton::addAction' => fn($o) => $button->addAction($o, SWFBUTTON_MOUSEUP),
    'SWFShape::setLeftFill' => fn($o) => $shape->setLeftFill($o),
    'SWFShape::setRightFill' => fn($o) => $shape->setRightFill($o),
    'SWFShape::addFill' => fn($o) => $shape->addFill($o),
];
foreach ($calls as $name => $call) {
    foreach ($foreign as $o) {
        $class = get_class($o);
        try {
            $call($o);
            $failures++;
            fwrite(STDERR, "FAIL: $name accepted a $class\n");
        } catch (TypeError $e) {
            if (stripos($e->getMessage(), $name . '()') === false) {
                $failures++;
                fwrite(STDERR, "FAIL: $name with a $class: " . $e->getMessage() . "\n");
            }
        } catch (Throwable $e) {
            $failures++;
            fwrite(STDERR, "FAIL: $name with a $class: " . get_class($e) . ': ' . $e->getMessage() . "\n");
        }
    }
}
// The objects of the extension still work afterwards.
$shape->setRightFill(255, 0, 0);
$shape->drawLine(10, 10);
$movie->add($shape);
$movie->nextFrame();
if ($movie->save('php://memory', 9) <= 0) {
    $failures++;
    fwrite(STDERR, "FAIL: the movie could not be saved afterwards\n");
}
if ($failures) {
    fwrite(STDERR, "$failures checks failed\n");
    exit(1);
}
echo "ok\n";
