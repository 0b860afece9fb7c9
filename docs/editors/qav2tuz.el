;;; qav2tuz.el --- read qav2tuz diagnostics in compilation buffers
;; SPDX-FileCopyrightText: 2026 the qav2tuz developers
;; SPDX-License-Identifier: MIT

(with-eval-after-load 'compile
  (add-to-list 'compilation-error-regexp-alist 'qav2tuz)
  (add-to-list 'compilation-error-regexp-alist-alist
               '(qav2tuz "^\\([^; \n][^\n]*\\)(\\([0-9]+\\)) : \\(?:error\\|warnin\\(g\\)\\): "
                         1 2 nil (3))))

;;; qav2tuz.el ends here
