// Touch on the live panel, as a pilot works a panel with a finger:
//   - a tap is a click (one step of a knob's half, a switch flipped);
//   - a finger held still for a moment presses and holds (a held button
//     repeats once per host frame, as the mouse's does) until it lifts;
//   - a finger that moves on a lever or switch drags it, as the mouse does;
//   - a finger that moves on a knob (a gauge with "turns" in the layout)
//     turns it: one step per kStepPixels of travel, up or right turning up.
// The canvas takes every touch (touch-action: none), so the page neither
// scrolls nor zooms while the panel is worked, and a double tap is two taps.
// panel.js hands in what to do; the one finger that came first counts.
"use strict";

window.panelTouch = function panelTouch(actions) {
  const kHoldMs = 350;      // still this long: a press that holds
  const kSlopPixels = 8;    // CSS pixels a tap may wander
  const kStepPixels = 14;   // CSS pixels of travel per knob step
  let finger = null;        // { id, start, startPoint, mode: "wait"|"hold"|"drag"|"turn", knob, rest, timer }

  function cssDistance(event) {
    return Math.hypot(event.clientX - finger.start.x, event.clientY - finger.start.y);
  }
  function startHold() {
    if (!finger || finger.mode !== "wait") return;
    finger.mode = "hold";
    actions.press(finger.startPoint);
  }
  return {
    down(event, point) {
      if (finger) return;  // a second finger: the first one works the panel
      finger = { id: event.pointerId, start: { x: event.clientX, y: event.clientY }, startPoint: point,
                 mode: "wait", knob: actions.knobAt(point), rest: 0, last: { x: event.clientX, y: event.clientY } };
      finger.timer = setTimeout(startHold, kHoldMs);
    },
    move(event, point) {
      if (!finger || event.pointerId !== finger.id) return;
      if (finger.mode === "wait" && cssDistance(event) > kSlopPixels) {
        clearTimeout(finger.timer);
        if (finger.knob) {
          finger.mode = "turn";
        } else {
          finger.mode = "drag";
          actions.press(finger.startPoint);
        }
      }
      if (finger.mode === "drag" || finger.mode === "hold") actions.move(point);
      if (finger.mode === "turn") {
        // Up and right turn up; the larger of the two motions counts.
        const dx = event.clientX - finger.last.x, dy = finger.last.y - event.clientY;
        finger.last = { x: event.clientX, y: event.clientY };
        finger.rest += Math.abs(dx) > Math.abs(dy) ? dx : dy;
        while (Math.abs(finger.rest) >= kStepPixels) {
          const step = finger.rest > 0 ? 1 : -1;
          finger.rest -= step * kStepPixels;
          actions.turn(finger.startPoint, step);
        }
      }
    },
    up(event, point) {
      if (!finger || event.pointerId !== finger.id) return;
      clearTimeout(finger.timer);
      const mode = finger.mode;
      const start = finger.startPoint;
      finger = null;
      if (mode === "wait" && event.type === "pointerup") actions.click(start);
      else if (mode === "drag" || mode === "hold") actions.release(point);
    },
  };
};
