// The video's page, filled in by VideoPage.cpp.
#include "video/VideoPageTemplate.h"

namespace tevrano::video {

// Holds the whole page as one string with named markers between at signs, which are replaced by
// the content of a deck. Its script runs a small state machine around the video element. load()
// turns the chapter cues into slides, watch() and the timeupdate event pass media times to
// check(), and check() stops at a held frame through haltAt(). The viewer's steps come in through
// next(), back() and goTo() and share `current`, `halted` and `broken` with the playback side.
// Steps do nothing until load() has filled `slides`, and nothing more after fail() has set
// `broken`.
const char* const kVideoPageTemplate = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; media-src 'self' file: data:; img-src 'self' file: data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>@TITLE@</title>
<meta property="og:type" content="video.other">
<meta property="og:title" content="@TITLE@">
<meta name="description" content="@DESCRIPTION@">
<meta property="og:description" content="@DESCRIPTION@">
<meta property="og:image" content="@POSTER@">
<meta property="og:image:width" content="@WIDTH@">
<meta property="og:image:height" content="@HEIGHT@">
<meta property="og:video" content="@VIDEO@">
<meta property="og:video:type" content="@TYPE@">
<style>
html, body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; background: @BACKGROUND@; }
body { display: flex; flex-direction: column; font: 16px/1.25 system-ui, sans-serif; color: #fff; }
#stage { position: relative; flex: 1; min-height: 0; touch-action: manipulation; cursor: pointer; }
#video { display: block; width: 100%; height: 100%; object-fit: contain; background: @BACKGROUND@; }
#bar { display: flex; align-items: center; gap: 8px; padding: 4px 8px; background: rgba(0, 0, 0, 0.55); }
#counter { white-space: nowrap; font-variant-numeric: tabular-nums; }
#caption { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
button { display: flex; align-items: center; justify-content: center; min-width: 40px; min-height: 40px; margin: 0; padding: 0; border: 0; border-radius: 6px; background: transparent; color: inherit; cursor: pointer; }
button:hover, button:focus-visible { background: rgba(255, 255, 255, 0.2); }
button svg { width: 24px; height: 24px; fill: none; stroke: currentColor; stroke-width: 2.5; stroke-linecap: round; stroke-linejoin: round; }
.hidden { display: none; }
#problem { position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%); box-sizing: border-box; width: 90%; max-width: 32em; margin: 0; padding: 12px 16px; border-radius: 8px; background: rgba(0, 0, 0, 0.8); cursor: default; }
#problem-detail { display: block; margin-top: 6px; font-size: 13px; opacity: 0.75; overflow-wrap: anywhere; }
button:disabled { opacity: 0.4; cursor: default; }
button:disabled:hover { background: transparent; }
#frame { position: absolute; left: 0; top: 0; width: 100%; height: 100%; pointer-events: none; }
#frame a.area { position: absolute; display: block; pointer-events: auto; cursor: pointer; border-radius: 2px; }
#frame a.area:hover, #frame a.area:focus-visible { outline: 2px solid #5ab0ff; background: rgba(90, 176, 255, 0.2); }
#frame a.hidden, #frame button.hidden { display: none; }
#play { position: absolute; right: 2%; bottom: 2%; width: 56px; height: 56px; pointer-events: auto; border-radius: 50%; background: rgba(0, 0, 0, 0.6); }
#play svg { width: 28px; height: 28px; fill: currentColor; stroke: none; }
#list { padding: 0 10px; }
#cc { padding: 0 8px; font-weight: bold; }
#cc[aria-pressed="true"] { background: rgba(255, 255, 255, 0.3); }
#slides { position: absolute; left: 0; top: 0; bottom: 0; width: 100%; max-width: 30em; overflow-y: auto; box-sizing: border-box; padding: 8px 14px; background: rgba(0, 0, 0, 0.9); cursor: default; overflow-wrap: anywhere; }
#slides.hidden { display: none; }
#slides h2 { margin: 4px 0 8px; font-size: 18px; }
#slides ol { margin: 0; padding-left: 1.8em; }
#slides li { margin: 0 0 10px; }
#slides a { color: #9cd2ff; }
#slides p { margin: 2px 0; font-size: 14px; opacity: 0.85; }
#slides ul { margin: 2px 0; padding-left: 1.2em; font-size: 14px; }
.spoken { position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; border: 0; }
</style>
</head>
<body>
<div id="stage">
<video id="video" src="@VIDEO@" poster="@POSTER@" width="@WIDTH@" height="@HEIGHT@" muted playsinline preload="auto" aria-label="@TITLE@: a slideshow that halts at every slide">
<track id="chapters" kind="chapters" label="Slides" default src="@TRACK@">
@CAPTIONS@</video>
<div id="frame">
@AREAS@<button id="play" class="hidden" type="button" aria-label="Go on"><svg viewBox="0 0 24 24" aria-hidden="true"><path d="M8 5v14l11-7z"/></svg></button>
</div>
<nav id="slides" class="hidden" aria-label="Slides">
<h2>Slides</h2>
<ol>
@LIST@</ol>
</nav>
<p id="problem" class="hidden" role="alert"><span id="problem-text"></span><span id="problem-detail"></span></p>
</div>
<div id="bar">
<button id="back" type="button" aria-label="Previous slide"><svg viewBox="0 0 24 24" aria-hidden="true"><path d="M15 5l-7 7 7 7"/></svg></button>
<span id="counter" aria-hidden="true"></span>
<button id="next" type="button" aria-label="Next slide"><svg viewBox="0 0 24 24" aria-hidden="true"><path d="M9 5l7 7-7 7"/></svg></button>
<span id="caption" aria-hidden="true"></span>
<button id="list" type="button" aria-expanded="false" aria-controls="slides">Slides</button>
@CCBUTTON@<button id="fullscreen" type="button" aria-label="Full screen" aria-pressed="false"><svg viewBox="0 0 24 24" aria-hidden="true"><path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"/></svg></button>
</div>
<p id="spoken" class="spoken" role="status" aria-live="polite"></p>
<script>
(function () {
  "use strict";
  var HOLD = @HOLD@;
  var HOLD_CHECK_MS = 4000;
  var WIDTH = @WIDTH@, HEIGHT = @HEIGHT@;
  var AREA = [@AREA@];  // the slide in the frame: left, top, width, height
  var video = document.getElementById("video");
  var trackElement = document.getElementById("chapters");
  var track = trackElement.track;
  var counter = document.getElementById("counter");
  var caption = document.getElementById("caption");
  var spoken = document.getElementById("spoken");
  var fullscreenButton = document.getElementById("fullscreen");
  var frame = document.getElementById("frame");
  var goOn = document.getElementById("play");
  var areas = frame.getElementsByTagName("a");
  var list = document.getElementById("slides");
  var listButton = document.getElementById("list");
  var notes = document.getElementById("captions");
  var ccButton = document.getElementById("cc");
  var slides = [];      // {title, start, halt, end} in seconds, from the chapter track
  var current = 0;      // the slide on show or coming in
  var shown = -1;       // the slide that the bar names
  var halted = false;   // held on slide `current`, waiting for the viewer
  var broken = false;   // the video cannot go on: the page says why and takes no more steps
  var lastFrame = -1;   // the media time of the last frame shown, where the browser tells
  var holdCheck = 0;    // the timer that looks for the held frame after a halt
  var heldAtEnd = false;  // the end of the video has brought the last slide back

  function text(cue) {
    var box = document.createElement("div");
    box.innerHTML = cue.text.replace(/</g, "&lt;");
    return box.textContent;
  }

  function show() {
    if (!slides.length) return;
    var slide = slides[current];
    shown = current;
    counter.textContent = (current + 1) + " / " + slides.length;
    caption.textContent = slide.title;
    showHeld();
    if (halted) spoken.textContent = "Slide " + (current + 1) + " of " + slides.length + ": " + slide.title;
  }

  // While a slide is held: its links over it, and the play button unless it is the last.
  function showHeld() {
    var on = halted && !broken;
    for (var i = 0; i < areas.length; i++)
      areas[i].className = "area" + (on && +areas[i].getAttribute("data-slide") === current ? "" : " hidden");
    goOn.className = on && current + 1 < slides.length ? "" : "hidden";
  }

  // The frame's overlay over the slide as the video shows it (scaled to fit, centred).
  function place() {
    var w = video.clientWidth, h = video.clientHeight, scale = Math.min(w / WIDTH, h / HEIGHT);
    if (!(scale > 0)) return;
    var x = (w - WIDTH * scale) / 2, y = (h - HEIGHT * scale) / 2;
    frame.style.left = (x + AREA[0] * WIDTH * scale) + "px";
    frame.style.top = (y + AREA[1] * HEIGHT * scale) + "px";
    frame.style.width = (AREA[2] * WIDTH * scale) + "px";
    frame.style.height = (AREA[3] * HEIGHT * scale) + "px";
  }

  function goTo(i) {
    if (broken || !slides.length) return;
    haltAt(Math.max(0, Math.min(i, slides.length - 1)));
  }

  function openList(open) {
    list.className = open ? "" : "hidden";
    listButton.setAttribute("aria-expanded", open ? "true" : "false");
    if (open) {
      var item = document.getElementById("slide-" + (current + 1));
      var link = item && item.getElementsByTagName("a")[0];
      if (link) { link.focus(); if (item.scrollIntoView) item.scrollIntoView({block: "nearest"}); }
    }
  }

  // Holds slide i: the held frame lies from its halt to its end.
  function haltAt(i) {
    video.pause();
    current = i;
    halted = true;
    var slide = slides[i];
    if (!(video.currentTime >= slide.halt && video.currentTime < slide.end - 0.001))
      video.currentTime = slide.halt + Math.min(0.005, HOLD / 4);
    show();
    lookForHeld(i, false);
  }

  function lookForHeld(i, again) {
    window.clearTimeout(holdCheck);
    holdCheck = window.setTimeout(function () { if (halted && current === i) checkHeld(i, again); }, HOLD_CHECK_MS);
  }

  // Where the file ends when it ends before `halt`, else -1: a browser that names the frames
  // it shows has shown none from there on, or one that does not has read all it could of the
  // file and holds nothing of that time. A hidden page draws no frames: it tells nothing.
  function cutBefore(halt) {
    if (document.hidden) return -1;
    if (video.requestVideoFrameCallback) return lastFrame < halt - 0.005 ? Math.max(lastFrame, 0) : -1;
    var b = video.buffered, readTo = b.length ? b.end(b.length - 1) : 0;
    return video.networkState === video.NETWORK_IDLE && readTo < halt - 0.005 ? readTo : -1;
  }

  // A while after halting on slide i its held frame is on show, unless the file ends before
  // it. A frame not shown yet is asked for once more before the page says so; a hidden page
  // is looked at again once it is seen.
  function checkHeld(i, again) {
    var halt = slides[i].halt, at = cutBefore(halt);
    if (at < 0) return;
    if (again || !video.requestVideoFrameCallback) {
      cutShort(at);
    } else {
      video.currentTime = halt + Math.min(0.005, HOLD / 4);
      lookForHeld(i, true);
    }
  }

  // "m:ss" (or "h:mm:ss") of a time in seconds.
  function clock(seconds) {
    var s = Math.floor(seconds), m = Math.floor(s / 60), h = Math.floor(m / 60);
    var two = function (n) { return (n < 10 ? "0" : "") + n; };
    return (h ? h + ":" + two(m % 60) : m) + ":" + two(s % 60);
  }

  function videoName() {
    var name = video.getAttribute("src");
    try { return decodeURIComponent(name); } catch (e) { return name; }
  }

  // The video cannot go on: it stops where it is, the bar's buttons are off, and the stage
  // says what is wrong (with the browser's own words below, where it gives any).
  function fail(why, detail) {
    if (broken) return;
    broken = true;
    halted = false;
    window.clearTimeout(holdCheck);
    video.pause();
    showHeld();
    document.getElementById("problem-text").textContent = "The video \u201c" + videoName() + "\u201d " + why;
    document.getElementById("problem-detail").textContent = detail || "";
    document.getElementById("problem").className = "";
    document.getElementById("stage").style.cursor = "default";
    var buttons = document.getElementsByTagName("button");
    for (var i = 0; i < buttons.length; i++) buttons[i].disabled = true;
    spoken.textContent = "";
  }

  // The length the slides need: up to the end of the last slide's hold.
  function length() {
    return slides.length ? slides[slides.length - 1].end : video.duration;
  }

  function failed() {
    var error = video.error;
    var detail = error && error.message ? "The browser says: " + error.message : "";
    if (video.readyState === 0 && isNaN(video.duration)) {
      fail("cannot be played: the file is missing or empty, or it is not a video that this browser can play.", detail);
    } else {
      var whole = length();
      fail("breaks off at " + clock(video.currentTime) + (isFinite(whole) ? " of " + clock(whole) : "") +
           ": the file is cut short or damaged.", detail);
    }
  }

  function cutShort(at) {
    fail("stops at " + clock(at) + " of " + clock(length()) + ": the file is cut short.");
  }

  // The end of the video: the last slide is held, unless the file ended before its held
  // frame (a browser that cannot read on may end there, or end again at every seek back).
  function ended() {
    if (broken || !slides.length) return;
    var i = slides.length - 1, at = cutBefore(slides[i].halt);
    if (at < 0 && video.currentTime < slides[i].halt - 0.005) at = video.currentTime;
    if (at >= 0) {
      cutShort(at);
    } else if (!heldAtEnd) {
      heldAtEnd = true;  // once until the viewer takes a step: seeking back may end it again
      haltAt(i);
    }
  }

  function check(time) {
    if (broken || halted || !slides.length) return;
    while (current + 1 < slides.length && time >= slides[current].end) current++;
    if (time >= slides[current].halt - 0.0015) haltAt(current);
    else if (shown !== current) show();
  }

  function watch() {
    if (video.requestVideoFrameCallback) {
      video.requestVideoFrameCallback(function (now, frame) {
        lastFrame = frame.mediaTime;
        check(frame.mediaTime);
        watch();
      });
    } else {
      window.requestAnimationFrame(function () {
        if (!video.paused) check(video.currentTime);
        watch();
      });
    }
  }

  function play() {
    if (broken) return;
    var started = video.play();
    if (started && started.catch) started.catch(function () {});
  }

  function next() {
    if (broken || !slides.length) return;
    heldAtEnd = false;
    if (halted) {
      if (current + 1 >= slides.length) return;
      halted = false;
      current++;
      video.currentTime = slides[current].start;
      show();
      play();
    } else if (video.paused) {
      play();
    } else {
      haltAt(current);
    }
  }

  function back() {
    if (broken || !slides.length) return;
    heldAtEnd = false;
    if (current > 0) haltAt(current - 1);
  }

  function load() {
    if (slides.length || !track.cues || !track.cues.length) return;
    for (var i = 0; i < track.cues.length; i++) {
      var cue = track.cues[i];
      slides.push({title: text(cue), start: cue.startTime, halt: Math.max(cue.startTime, cue.endTime - HOLD), end: cue.endTime});
    }
    show();
    watch();
    play();
  }

  track.mode = "hidden";
  trackElement.addEventListener("load", load);
  if (trackElement.readyState === 2) load();
  video.addEventListener("timeupdate", function () { if (!video.paused) check(video.currentTime); });
  video.addEventListener("ended", ended);
  document.addEventListener("visibilitychange", function () {
    if (!document.hidden && halted && !broken) lookForHeld(current, false);
  });
  video.addEventListener("error", failed);
  if (video.error) failed();

  document.getElementById("stage").addEventListener("click", next);
  goOn.addEventListener("click", function (event) { event.stopPropagation(); next(); });
  for (var a = 0; a < areas.length; a++)
    areas[a].addEventListener("click", function (event) { event.stopPropagation(); });
  list.addEventListener("click", function (event) {
    event.stopPropagation();
    var link = event.target && event.target.closest ? event.target.closest("a.go") : null;
    if (!link) return;
    event.preventDefault();
    openList(false);
    goTo(+link.getAttribute("data-slide"));
  });
  listButton.addEventListener("click", function () { openList(list.className === "hidden"); });
  if (notes && ccButton) {
    notes.track.mode = "hidden";
    ccButton.addEventListener("click", function () {
      var on = notes.track.mode !== "showing";
      notes.track.mode = on ? "showing" : "hidden";
      ccButton.setAttribute("aria-pressed", on ? "true" : "false");
    });
  }
  window.addEventListener("resize", place);
  video.addEventListener("loadedmetadata", place);
  place();
  document.getElementById("next").addEventListener("click", next);
  document.getElementById("back").addEventListener("click", back);
  document.addEventListener("keydown", function (event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    var tag = event.target && event.target.tagName;
    var onButton = tag === "BUTTON" || tag === "A";
    switch (event.key) {
      case " ": case "Spacebar": case "Enter":
        if (onButton) return;
        next();
        break;
      case "Home":
        goTo(0);
        break;
      case "End":
        goTo(slides.length - 1);
        break;
      case "Escape": case "Esc":
        if (list.className === "hidden") return;
        openList(false);
        listButton.focus();
        break;
      case "ArrowRight": case "Right": case "PageDown":
        next();
        break;
      case "ArrowLeft": case "Left": case "PageUp":
        back();
        break;
      default:
        return;
    }
    event.preventDefault();
  });

  var root = document.documentElement;
  function fullscreenElement() { return document.fullscreenElement || document.webkitFullscreenElement; }
  if (!(root.requestFullscreen || root.webkitRequestFullscreen || video.webkitEnterFullscreen))
    fullscreenButton.className = "hidden";
  fullscreenButton.addEventListener("click", function () {
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (root.requestFullscreen) {
      root.requestFullscreen();
    } else if (root.webkitRequestFullscreen) {
      root.webkitRequestFullscreen();
    } else {
      video.webkitEnterFullscreen();
    }
  });
  function fullscreenChanged() {
    var on = !!fullscreenElement();
    fullscreenButton.setAttribute("aria-pressed", on ? "true" : "false");
    fullscreenButton.setAttribute("aria-label", on ? "Leave full screen" : "Full screen");
  }
  document.addEventListener("fullscreenchange", fullscreenChanged);
  document.addEventListener("webkitfullscreenchange", fullscreenChanged);
})();
</script>
</body>
</html>
)";

}  // namespace tevrano::video
