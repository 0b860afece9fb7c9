// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// A list of buttons that the keyboard moves through as one control: Tab enters it at its current
// row, the arrow keys, Home, End, Page Up and Page Down move between rows, Enter or Space chooses.
export function rovingList(list, onChoose) {
  const rows = () => list.querySelectorAll("button[data-index]");
  function focusRow(button) {
    for (const b of list.querySelectorAll('button[tabindex="0"]')) b.tabIndex = -1;
    button.tabIndex = 0;
    button.focus();
  }
  list.addEventListener("keydown", (event) => {
    const current = event.target.closest("button[data-index]");
    if (!current) return;
    const all = Array.from(rows());
    const at = all.indexOf(current);
    const page = Math.max(1, Math.floor(list.clientHeight / Math.max(current.offsetHeight, 1)) - 1);
    const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: all.length - 1, PageDown: at + page, PageUp: at - page }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    const next = all[Math.max(0, Math.min(all.length - 1, to))];
    focusRow(next);
    onChoose(Number(next.dataset.index), { moved: true });
  });
  list.addEventListener("click", (event) => {
    const button = event.target.closest("button[data-index]");
    if (!button) return;
    focusRow(button);
    onChoose(Number(button.dataset.index), { moved: false });
  });
  return {
    // Makes the first row (or the chosen one) the one Tab enters.
    reset() {
      const first = list.querySelector("button[data-index]");
      if (first) first.tabIndex = 0;
    },
    mark(index) {
      for (const b of list.querySelectorAll('[aria-current="true"]')) b.removeAttribute("aria-current");
      const button = list.querySelector(`button[data-index="${index}"]`);
      if (button) {
        button.setAttribute("aria-current", "true");
        for (const b of list.querySelectorAll('button[tabindex="0"]')) b.tabIndex = -1;
        button.tabIndex = 0;
      }
    },
  };
}

// A list of rows too many to draw, any number of them: only the rows in view are drawn, with a few
// either side, and the rest are counted. `scroller` scrolls `sizer`, which has the height of all the
// rows, up to what a browser lays out, past which a pixel of scroll stands for more than a row;
// `list` (an <ol>) lies in it where the rows drawn stand in view. `top` is the row at the top
// of the view (fractional) and is the list's own: the keyboard moves by rows however far a pixel
// reaches. `draw(index)` answers the <li> of a row, with a button[data-index] once the row is at
// hand, else without; `drawn(from, to)` hears which rows are drawn, to fetch those not at hand;
// `onChoose(index, {moved})` hears a row chosen (clicked, or moved to with the keyboard).
// The keyboard moves through it as through rovingList; Enter on a row not yet at hand chooses it.
export function virtualList(scroller, list, sizer, { draw, drawn, onChoose }) {
  const margin = 10; // rows drawn above and below the view
  const tallest = 8e6; // px: the height that the scroller is given at most
  let count = 0;
  let top = 0;
  let rowHeight = 28; // measured from a drawn row
  let active = 0; // the row that Tab enters and the keys move from
  let marked = -1; // the row shown as chosen
  let scrolledTo = -1; // the scrollTop that the list set itself, whose scroll event is its own
  const viewRows = () => Math.max(1, scroller.clientHeight / rowHeight);
  const maxTop = () => Math.max(0, count - viewRows());
  const range = () => Math.max(0, Math.min(count * rowHeight, tallest) - scroller.clientHeight);
  const rowOf = (li) => Number(li.dataset.row);

  function layout() {
    sizer.style.height = Math.min(count * rowHeight, tallest) + "px";
  }
  function setScroll() {
    top = Math.max(0, Math.min(maxTop(), top));
    scroller.scrollTop = maxTop() > 0 ? (top / maxTop()) * range() : 0;
    scrolledTo = scroller.scrollTop;
  }
  function render(measure = true) {
    const start = Math.max(0, Math.floor(top) - margin);
    const end = Math.min(count, Math.ceil(top + viewRows()) + margin);
    for (const li of Array.from(list.children)) {
      const i = rowOf(li);
      if (i >= start && i < end && li.dataset.ready === "yes") continue;
      if (li.contains(document.activeElement)) scroller.focus({ preventScroll: true });
      li.remove();
    }
    let next = list.firstElementChild;
    for (let i = start; i < end; i++) {
      if (next && rowOf(next) === i) {
        next = next.nextElementSibling;
        continue;
      }
      const li = draw(i);
      li.dataset.row = String(i);
      li.dataset.ready = li.querySelector("button[data-index]") ? "yes" : "no";
      li.setAttribute("aria-posinset", String(i + 1));
      li.setAttribute("aria-setsize", String(count));
      list.insertBefore(li, next);
    }
    const first = list.firstElementChild;
    list.style.top = scroller.scrollTop + (start - top) * rowHeight + "px";
    for (const li of list.children) {
      const button = li.querySelector("button[data-index]");
      if (!button) continue;
      button.tabIndex = rowOf(li) === active ? 0 : -1;
      if (rowOf(li) === marked) button.setAttribute("aria-current", "true");
      else button.removeAttribute("aria-current");
    }
    // The scroller is the way in while the active row is not drawn as a button.
    scroller.tabIndex = list.querySelector('button[tabindex="0"]') || count === 0 ? -1 : 0;
    if (measure && first) {
      const height = first.getBoundingClientRect().height;
      if (height > 0 && Math.abs(height - rowHeight) > 0.01) {
        rowHeight = height;
        layout();
        setScroll();
        return render(false);
      }
    }
    if (end > start) drawn(start, end);
  }
  function buttonOf(index) {
    return list.querySelector(`button[data-index="${index}"]`);
  }
  // Brings row `index` into view, nearest, and draws.
  function show(index) {
    if (index < top) top = index;
    else if (index + 1 > top + viewRows()) top = index + 1 - viewRows();
    setScroll();
    render();
  }
  function focusActive() {
    const button = buttonOf(active);
    if (button) button.focus({ preventScroll: true });
    else scroller.focus({ preventScroll: true });
  }
  function moveTo(index) {
    active = Math.max(0, Math.min(count - 1, index));
    show(active);
    focusActive();
    onChoose(active, { moved: true });
  }

  scroller.addEventListener("scroll", () => {
    if (scroller.scrollTop === scrolledTo) return;
    scrolledTo = -1;
    top = range() > 0 ? (scroller.scrollTop / range()) * maxTop() : 0;
    render();
  });
  // A row focused (by Tab, or a click) is the active one.
  list.addEventListener("focusin", (event) => {
    const button = event.target.closest("button[data-index]");
    if (!button || Number(button.dataset.index) === active) return;
    active = Number(button.dataset.index);
    for (const b of list.querySelectorAll('button[tabindex="0"]')) b.tabIndex = -1;
    button.tabIndex = 0;
    scroller.tabIndex = -1;
  });
  scroller.addEventListener("keydown", (event) => {
    if (count === 0 || event.ctrlKey || event.metaKey || event.altKey) return;
    const page = Math.max(1, Math.floor(viewRows()) - 1);
    const to = { ArrowDown: active + 1, ArrowUp: active - 1, Home: 0, End: count - 1, PageDown: active + page, PageUp: active - page }[event.key];
    if (to !== undefined) {
      event.preventDefault();
      moveTo(to);
    } else if (event.target === scroller && (event.key === "Enter" || event.key === " ")) {
      event.preventDefault();
      moveTo(active);
    }
  });
  list.addEventListener("click", (event) => {
    const button = event.target.closest("button[data-index]");
    if (!button) return;
    active = Number(button.dataset.index);
    render();
    button.focus();
    onChoose(active, { moved: false });
  });
  new ResizeObserver(() => {
    layout();
    setScroll();
    render();
  }).observe(scroller);

  return {
    // Holds `rows` rows, from the top or (with `keep`) where it was; nothing marked.
    reset(rows, { keep = false } = {}) {
      count = rows;
      list.textContent = "";
      marked = -1;
      if (!keep) top = active = 0;
      active = Math.max(0, Math.min(count - 1, active));
      layout();
      setScroll();
      render();
    },
    // Draws again the rows that were not at hand.
    refresh() {
      render();
      if (scroller === document.activeElement && buttonOf(active)) focusActive();
    },
    // Shows row `index` as chosen and makes it the active row, in view (and focused with `focus`).
    mark(index, { focus = false } = {}) {
      marked = active = index;
      show(index);
      if (focus) focusActive();
    },
    hasFocus: () => scroller.contains(document.activeElement),
    active: () => active,
  };
}
