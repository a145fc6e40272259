// The accounts page's own script: asks before a step that cannot be undone, copies a password
// that is shown once, and filters the long tables. The page works without it.
'use strict';

document.addEventListener('submit', (event) => {
    const question = event.target.dataset.confirm;
    if (question && !window.confirm(question)) event.preventDefault();
});

document.addEventListener('click', (event) => {
    const button = event.target.closest('[data-copy]');
    if (!button || !navigator.clipboard) return;
    const source = document.getElementById(button.dataset.copy);
    navigator.clipboard.writeText(source ? source.textContent : '').then(() => {
        button.textContent = 'Copied';
    });
});

for (const input of document.querySelectorAll('input[data-filter]')) {
    input.addEventListener('input', () => {
        const needle = input.value.trim().toLowerCase();
        for (const row of document.querySelectorAll(input.dataset.filter)) {
            row.hidden = needle !== '' && !row.dataset.search.includes(needle);
        }
    });
}
