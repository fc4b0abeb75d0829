// Plays an emoji package's page: the page calls EmojiStage.play(element)
// with the element to animate; the animation runs once over its duration.
(function (global) {
  "use strict";
  function play(element, durationMs) {
    var start = null;
    var duration = durationMs || 1200;
    function step(now) {
      if (start === null) {
        start = now;
      }
      var t = Math.min(1, (now - start) / duration);
      var scale = 1 + 0.25 * Math.sin(Math.PI * t);
      element.style.transform = "scale(" + scale.toFixed(3) + ")";
      if (t < 1) {
        global.requestAnimationFrame(step);
      }
    }
    global.requestAnimationFrame(step);
  }
  global.EmojiStage = { play: play };
})(window);
