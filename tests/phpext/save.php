<?php
// SWFMovie::save() writes where a write to the path would land: a link's target is
// replaced and the link stays, a pipe gets the movie as a stream, a full device reports
// itself. Run with: php -n -d extension=ming.so save.php <scratch folder>
$dir = $argv[1];
$failures = 0;
function check($what, $ok, $detail = '') {
    global $failures;
    if (!$ok) {
        $failures++;
        fwrite(STDERR, "FAIL: $what $detail\n");
    }
}

$m = new SWFMovie();
$s = new SWFShape();
$s->setRightFill(255, 0, 0);
$s->drawLine(100, 100);
$m->add($s);
$m->nextFrame();
$m->save("$dir/plain.swf", 9);
$movie = file_get_contents("$dir/plain.swf");

// A link to an older movie.
file_put_contents("$dir/real.swf", 'an older movie');
symlink('real.swf', "$dir/link.swf");
$n = $m->save("$dir/link.swf", 9);
check('link kept', is_link("$dir/link.swf") && readlink("$dir/link.swf") === 'real.swf');
check('link target replaced', file_get_contents("$dir/real.swf") === $movie && $n === strlen($movie));

// A pipe read by another process.
exec('mkfifo ' . escapeshellarg("$dir/pipe"), $out, $rc);
check('mkfifo', $rc === 0);
$reader = proc_open(['cat', "$dir/pipe"], [1 => ['file', "$dir/from-pipe", 'w']], $pipes);
$n = $m->save("$dir/pipe", 9);
// The reader ends once the movie is whole; a save that missed the pipe leaves it waiting.
for ($t = 0; $t < 100 && proc_get_status($reader)['running']; $t++) {
    usleep(100000);
}
if (proc_get_status($reader)['running']) {
    proc_terminate($reader, 9);
}
proc_close($reader);
check('pipe reader got the movie', file_get_contents("$dir/from-pipe") === $movie && $n === strlen($movie));
check('pipe stays a pipe', filetype("$dir/pipe") === 'fifo');

// A device that is always full (a node of our own, made like /dev/full; needs root).
exec('mknod ' . escapeshellarg("$dir/full") . ' c 1 7 2>/dev/null', $out, $rc);
if ($rc === 0) {
    try {
        $m->save("$dir/full", 9);
        check('full device refused', false, 'nothing was thrown');
    } catch (Exception $e) {
        check('full device names the cause', str_contains($e->getMessage(), 'No space left on device'),
            $e->getMessage());
    }
    check('device stays a device', filetype("$dir/full") === 'char');
} else {
    echo "skipped the full device: cannot make device nodes here\n";
}

if ($failures) {
    fwrite(STDERR, "$failures checks failed\n");
    exit(1);
}
echo "ok\n";
