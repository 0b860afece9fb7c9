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
