"use strict";
document.addEventListener("DOMContentLoaded", function () {
  var form = document.querySelector("form[data-webform]");
  var focusKey = "ormi.focus:" + location.pathname;
  if (form) {
    var eventField = form.querySelector("input[name=__event]");
    // One submission at a time: a second click while the first is on its
    // way would come back as a stale page.
    var sending = false;
    var send = function () {
      if (sending) return false;
      sending = true;
      document.body.classList.add("busy");
      return true;
    };
    // The control to focus once the answer's page has loaded.
    var remember = function (id) {
      try {
        if (id) window.sessionStorage.setItem(focusKey, id);
      } catch (e) {
        // no storage: the focus starts at the page's top
      }
    };
    var submitAs = function (control, focusId) {
      if (!send()) return;
      remember(focusId || control.id);
      eventField.value = control.name;
      form.submit();
    };
    window.addEventListener("pageshow", function () {
      sending = false;
      document.body.classList.remove("busy");
    });
    // A list with a handler posts its choice when the choice is made. Keys
    // that step through a closed list change it at once; such a change
    // waits for Enter or for the visitor to leave the list. A choice made
    // with the mouse or in the list's open popup posts at once.
    var stepKeys = /^(ArrowUp|ArrowDown|ArrowLeft|ArrowRight|Home|End|PageUp|PageDown)$/;
    form.querySelectorAll("select[data-submit]").forEach(function (list) {
      var posted = list.selectedIndex;
      var keyed = false;
      list.addEventListener("keydown", function (e) {
        if (e.key === "Enter") {
          e.preventDefault();
          if (list.selectedIndex !== posted) submitAs(list);
          return;
        }
        keyed = !e.altKey && !e.ctrlKey && !e.metaKey &&
          (stepKeys.test(e.key) || e.key.length === 1 && e.key !== " ");
      });
      list.addEventListener("change", function () {
        if (keyed) {
          keyed = false;
          return;
        }
        submitAs(list);
      });
      list.addEventListener("blur", function (e) {
        keyed = false;
        // The window losing the focus is no choice: the list posts when the
        // visitor comes back and leaves it.
        if (list.selectedIndex === posted || sending || !document.hasFocus()) return;
        // Left for another control: the focus comes back where it went.
        var next = e.relatedTarget;
        submitAs(list, next && next.id && next.form === form ? next.id : list.id);
      });
    });
    form.querySelectorAll("input[type=checkbox][data-submit]").forEach(function (box) {
      box.addEventListener("change", function () {
        submitAs(box, box.closest("[id]") && box.closest("[id]").id);
      });
    });
    // Enter in a field that submits on change submits it as its own event
    // rather than as a click of the form's first button.
    form.querySelectorAll("input[type=text][data-submit]").forEach(function (field) {
      field.addEventListener("keydown", function (e) {
        if (e.key !== "Enter") return;
        e.preventDefault();
        submitAs(field);
      });
    });
    form.addEventListener("submit", function (e) {
      if (!send()) {
        e.preventDefault();
        return;
      }
      var button = e.submitter || document.activeElement;
      remember(button && button.id);
      eventField.value = "";
    });
    // A printed field that still holds its stored default is not printed.
    form.querySelectorAll("input[data-print]").forEach(function (field) {
      var mark = function () {
        field.toggleAttribute("data-unchanged", field.value === field.getAttribute("data-unprinted"));
      };
      field.addEventListener("input", mark);
      mark();
    });
    // A new page's zone for the current location is the browser's own
    // offset (the form's default stands where the browser gives none),
    // written as the form writes zones: hours.minutes to four places, E for
    // east of Greenwich, W otherwise.
    if (form.hasAttribute("data-fresh")) {
      form.querySelectorAll("input[data-zone-side]").forEach(function (field) {
        var side = document.getElementById(field.getAttribute("data-zone-side"));
        var east = -new Date().getTimezoneOffset();
        if (!side || !isFinite(east)) return;
        var whole = Math.floor(Math.abs(east) / 60);
        var packed = whole + (Math.abs(east) % 60) / 100;
        var shown = parseFloat(field.value.replace(/\s/g, "").replace(":", "."));
        var shownSide = side.selectedIndex === 1 ? -1 : 1;
        if (isFinite(shown) && shown * shownSide === (east > 0 ? packed : -packed)) return;
        field.value = packed.toFixed(4);
        side.selectedIndex = east > 0 ? 0 : 1;
      });
    }
    var focusId = null;
    try {
      focusId = window.sessionStorage.getItem(focusKey);
      window.sessionStorage.removeItem(focusKey);
    } catch (e) {
      focusId = null;
    }
    var target = focusId && document.getElementById(focusId);
    if (target && target.matches("label")) target = target.querySelector("input[type=checkbox]");
    if (target && target.checkVisibility && target.checkVisibility() && !target.disabled) {
      // On a narrow screen the answer to a button (the calculation) is far
      // below it: the page shows the answer's list, the focus stays.
      var list = target.matches("button") && window.matchMedia("(max-width: 749.98px)").matches &&
        form.querySelector("table.c:not([hidden])");
      target.focus({ preventScroll: !!list });
      if (list) list.scrollIntoView();
    }
  }
  var text = document.body.getAttribute("data-alert");
  if (text) {
    var region = document.getElementById("__alert");
    if (region) window.setTimeout(function () { region.textContent = text; }, 50);
    window.setTimeout(function () { window.alert(text); }, 0);
  }
});
