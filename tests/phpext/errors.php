<?php
// Bad input gives a PHP error or exception with a clear message, and the interpreter goes
// on. Run with: php -n -d extension=ming.so errors.php <scratch folder>
$dir = $argv[1];
$failures = 0;
$deprecations = [];
set_error_handler(function ($no, $msg) use (&$deprecations) {
    if ($no === E_DEPRECATED || $no === E_USER_DEPRECATED) {
        $deprecations[] = $msg;
        return true;
    }
    return false;
});

function check($what, $ok, $detail = '') {
    global $failures;
    if (!$ok) {
        $failures++;
        fwrite(STDERR, "FAIL: $what $detail\n");
    }
}

// Runs $fn and expects a throwable of $class whose message contains each of $parts.
function expect_throw($what, $class, $parts, $fn) {
    try {
        $fn();
    } catch (Throwable $e) {
        $ok = $e instanceof $class;
        foreach ((array)$parts as $p) {
            $ok = $ok && stripos($e->getMessage(), $p) !== false;
        }
        check($what, $ok, get_class($e) . ': ' . $e->getMessage());
        return;
    }
    check($what, false, 'nothing was thrown');
}

$jpeg = "$dir/ok.jpg";
$prog = "$dir/progressive.jpg";
$text = "$dir/text.jpg";
$cut = "$dir/cut.jpg";
file_put_contents($text, "this is not a picture\n");
check('fixtures exist', is_file($jpeg) && is_file($prog));
file_put_contents($cut, substr(file_get_contents($jpeg), 0, (int)(filesize($jpeg) / 2)));

// Pictures.
$b = new SWFBitmap(fopen($jpeg, 'rb'));
check('bitmap size', $b->getWidth() === 32 && $b->getHeight() === 24, $b->getWidth() . 'x' . $b->getHeight());
check('bitmap from a file name', (new SWFBitmap($jpeg))->getWidth() === 32);
expect_throw('missing file (fopen gave false)', TypeError::class, ['SWFBitmap::__construct()', 'bool given'],
    fn() => new SWFBitmap(@fopen("$dir/missing.jpg", 'rb')));
expect_throw('missing file by name', Exception::class, ['cannot open', 'missing.jpg'],
    fn() => @new SWFBitmap("$dir/missing.jpg"));
$fp = fopen($jpeg, 'rb');
fclose($fp);
expect_throw('closed handle', TypeError::class, ['not a valid stream resource'], fn() => new SWFBitmap($fp));
expect_throw('not a JPEG', Exception::class, ['SWFBitmap::__construct()', 'not a JPEG'],
    fn() => new SWFBitmap(fopen($text, 'rb')));
expect_throw('progressive JPEG', Exception::class, ['progressive'], fn() => new SWFBitmap(fopen($prog, 'rb')));
expect_throw('truncated JPEG', Exception::class, ['truncated'], fn() => new SWFBitmap(fopen($cut, 'rb')));
expect_throw('empty file', Exception::class, ['empty'], fn() => new SWFBitmap(fopen('/dev/null', 'rb')));
expect_throw('a number for a file', TypeError::class, ['int given'], fn() => new SWFBitmap(5));
$dirHandle = opendir($dir);
expect_throw('a folder handle', Throwable::class, [], fn() => new SWFBitmap($dirHandle));

// Wrong argument types and values.
$m = new SWFMovie();
$s = new SWFShape();
expect_throw('add a string', TypeError::class, ['SWFMovie::add()'], fn() => $m->add('x'));
expect_throw('add a movie', TypeError::class, ['SWFMovie given'], fn() => $m->add(new SWFMovie()));
expect_throw('add a fill', TypeError::class, ['SWFFill given'], fn() => $m->add($s->addFill(1, 2, 3)));
expect_throw('coordinates of text', TypeError::class, ['movePenTo'], fn() => $s->movePenTo('left', 'top'));
expect_throw('infinite coordinate', ValueError::class, ['finite'], fn() => $s->drawLineTo(INF, 0));
expect_throw('fill by a word', TypeError::class, ['setLeftFill'], fn() => $s->setLeftFill('red'));
expect_throw('fill by two numbers', ArgumentCountError::class, [], fn() => $s->setRightFill(1, 2));
expect_throw('colour above 255', ValueError::class, ['between 0 and 255'], fn() => $s->addFill(300, 0, 0));
expect_throw('negative alpha', ValueError::class, ['#5 ($alpha)'], fn() => $s->setLine(1, 0, 0, 0, -1));
expect_throw('negative radius', ValueError::class, [], fn() => $s->drawCircle(-5));
$i = $m->add($s);
expect_throw('depth 0', ValueError::class, ['between 1 and 65535'], fn() => $i->setDepth(0));
expect_throw('mask level too high', ValueError::class, [], fn() => $i->setMaskLevel(70000));
expect_throw('remove a shape', TypeError::class, [], fn() => $m->remove($s));
$sp = new SWFSprite();
$other = $sp->add(new SWFShape());
expect_throw('remove an item of another timeline', Exception::class, ['not placed on this timeline'],
    fn() => $m->remove($other));
expect_throw('sprite inside itself', ValueError::class, [], fn() => $sp->add($sp));
// An add that would make a sprite or a button contain itself is refused where it is made:
// the movie could not be saved, and the objects would keep each other alive.
$cycles = [
    'sprite into the sprite it holds' => function () {
        $a = new SWFSprite();
        $b = new SWFSprite();
        $a->add($b);
        $b->add($a);
    },
    'through three sprites, frames apart' => function () {
        $a = new SWFSprite();
        $b = new SWFSprite();
        $c = new SWFSprite();
        $a->add($b);
        $a->nextFrame();
        $b->add($c);
        $b->nextFrame();
        $c->add($a);
    },
    'sprite into a button that shows it' => function () {
        $a = new SWFSprite();
        $btn = new SWFButton();
        $btn->addShape($a, SWFBUTTON_UP);
        $a->add($btn);
    },
    'button shows a sprite that holds it' => function () {
        $a = new SWFSprite();
        $btn = new SWFButton();
        $a->add($btn);
        $btn->addShape($a, SWFBUTTON_HIT);
    },
];
foreach ($cycles as $what => $fn) {
    expect_throw($what, ValueError::class, ['Argument #1', 'already holds this'], $fn);
}
// Shared pieces are no cycle, nor is an item taken off before its frame was written.
$piece = new SWFSprite();
$piece->add(new SWFShape());
$left = new SWFSprite();
$right = new SWFSprite();
$left->add($piece);
$right->add($piece);
$left->add($right);
$left->add($piece);
$x = new SWFSprite();
$y = new SWFSprite();
$pending = $x->add($y);
expect_throw('the other way round while the item is pending', ValueError::class, ['already holds this'],
    fn() => $y->add($x));
$pending->remove();
$y->add($x);
$btn = new SWFButton();
expect_throw('button shape without state', ValueError::class, ['SWFBUTTON_HIT'], fn() => $btn->addShape($s, 0));
expect_throw('button action without event', ValueError::class, [], fn() => $btn->addAction(new SWFAction('play();'), 0));
expect_throw('button action of a shape', TypeError::class, [], fn() => $btn->addAction($s, SWFBUTTON_MOUSEUP));
// Good actions are taken by both forms, whatever the build's optimisation.
$btn->addAction(new SWFAction('play();'), SWFBUTTON_MOUSEUP | SWFBUTTON_MOUSEUPOUTSIDE);
$btn->setAction(new SWFAction('stop();'));
$btn->setAction(new SWFAction('stop();'), SWFBUTTON_MOUSEDOWN);
expect_throw('unknown script', Exception::class, ['SWFAction::__construct()', 'cannot compile', 'getURL'],
    fn() => new SWFAction('getURL("http://example.com");'));
expect_throw('script of an array', TypeError::class, [], fn() => new SWFAction([]));
expect_throw('version 2', ValueError::class, ['between 4 and 19'], fn() => ming_useswfversion(2));
expect_throw('scale 0', ValueError::class, [], fn() => Ming_setScale(0));
expect_throw('rate 300', ValueError::class, [], fn() => $m->setRate(300));
foreach ([10, PHP_INT_MAX, -2, PHP_INT_MIN] as $level) {
    expect_throw("level $level", ValueError::class, ['between 0 and 9, or -1'], fn() => $m->save("$dir/x.swf", $level));
    expect_throw("level $level to the output", ValueError::class, ['between 0 and 9, or -1'],
        fn() => $m->output($level));
}
check('level -1 saves uncompressed', $m->save("$dir/plain.swf", -1) > 0 && file_get_contents("$dir/plain.swf", false, null, 0, 3) === 'FWS');
check('no file for a refused level', !file_exists("$dir/x.swf"));
// A key press condition holds a 7-bit key code.
$keys = ['a' => 97 << 9, chr(1) => 1 << 9, chr(127) => 127 << 9];
foreach ($keys as $key => $flag) {
    check('key press ' . ord($key), swfbutton_keypress($key) === $flag, (string)swfbutton_keypress($key));
}
foreach (['chr(255)' => chr(255), 'chr(128)' => chr(128), 'chr(0)' => chr(0), 'empty' => '', 'two characters' => 'ab'] as $what => $key) {
    expect_throw("key press of $what", ValueError::class, ['chr(1) to chr(127)'], fn() => swfbutton_keypress($key));
}
expect_throw('save into a missing folder', Exception::class, ['cannot write'], fn() => $m->save("$dir/no/such/x.swf", 9));
expect_throw('empty file name', ValueError::class, [], fn() => $m->save('', 9));
expect_throw('file name with NUL', Throwable::class, [], fn() => $m->save("$dir/a\0b.swf", 9));

// The signatures are typed, and PHP's own parsing checks them.
$sig = fn($class, $method) => implode(', ', array_map(fn($p) => $p->getType() . ' $' . $p->getName(),
    (new ReflectionMethod($class, $method))->getParameters()));
check('typed add', $sig('SWFMovie', 'add') === 'SWFShape|SWFSprite|SWFBitmap|SWFButton|SWFAction $object',
    $sig('SWFMovie', 'add'));
check('typed setLeftFill', $sig('SWFShape', 'setLeftFill') === 'SWFFill|int|null $fill_or_red, int $green, int $blue, int $alpha',
    $sig('SWFShape', 'setLeftFill'));
check('typed return', (string)(new ReflectionMethod('SWFMovie', 'save'))->getReturnType() === 'int');
expect_throw('add a number', TypeError::class, ['SWFMovie::add(): Argument #1 ($object) must be of type SWFShape|SWFSprite|SWFBitmap|SWFButton|SWFAction, int given'],
    fn() => $m->add(5));
expect_throw('button shape of a number', TypeError::class, ['must be of type SWFShape|SWFBitmap|SWFSprite, int given'],
    fn() => $btn->addShape(5, SWFBUTTON_UP));
expect_throw('fill of another class', TypeError::class, ['must be of type SWFBitmap|int, SWFShape given'], fn() => $s->addFill($s));
expect_throw('fill by red alone', ArgumentCountError::class, ['expects a fill, or red, green, blue'], fn() => $s->setLeftFill(5));
expect_throw('a fill and a colour', ArgumentCountError::class, ['expects a fill, or red, green, blue'],
    fn() => $s->setLeftFill($s->addFill(1, 2, 3), 0, 0));

// Objects that were not constructed, cloned or serialised.
class LazyShape extends SWFShape {
    public function __construct() {}
}
expect_throw('unconstructed object', Error::class, ['not initialised'], fn() => (new LazyShape())->drawLine(1, 1));
expect_throw('adding an unconstructed shape', Error::class, ['not initialised'], fn() => $m->add(new LazyShape()));
expect_throw('clone', Error::class, ['clone'], fn() => clone $s);
expect_throw('serialize', Exception::class, ['not allowed'], fn() => serialize($m));
expect_throw('new SWFDisplayItem', Error::class, ['not initialised'], fn() => (new SWFDisplayItem())->moveTo(1, 1));

// A movie past the format's limits fails clearly and leaves no file.
$long = new SWFMovie();
for ($k = 0; $k < 65536; $k++) {
    $long->nextFrame();
}
expect_throw('too many frames', Exception::class, ['65536 frames', 'at most 65535'], fn() => $long->save("$dir/long.swf", 9));
check('no partial movie', !file_exists("$dir/long.swf"));

// Names are case-insensitive, objects take new properties without deprecation notices.
MING_SETSCALE(20);
Ming_UseSwfVersion(6);
$mv = new swfmovie();
$mv->SETDIMENSION(100, 100);
$mask = new SWFSPRITE();
$mask->tl = 50;
check('new property', $mask->tl === 50);
foreach ([$mv, $mask, new SWFShape(), new SWFButton(), new SWFAction('stop();'), $b, $i, $s->addFill(0, 0, 0)] as $o) {
    $o->extra = 'x';
}
$item = $mv->ADD($mask);
$item->MoveTo(10, 10);
$item->SETMASKLEVEL(16000);
$mv->NextFrame();
check('saved after the errors', $mv->SAVE("$dir/after.swf", 9) === filesize("$dir/after.swf"));
check('no deprecation notices', $deprecations === [], implode('; ', $deprecations));

if ($failures) {
    fwrite(STDERR, "$failures checks failed\n");
    exit(1);
}
echo "ok\n";
