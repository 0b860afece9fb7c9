;;; qav2tuz.el --- Read qav2tuz diagnostics in compilation buffers  -*- lexical-binding: t; -*-
;; SPDX-FileCopyrightText: 2026 the qav2tuz developers
;; SPDX-License-Identifier: MIT

;; Author: the qav2tuz developers <qav2tuz@example.org>
;; Keywords: tools, processes
;; Package-Requires: ((emacs "24.4"))

;; This file is not part of GNU Emacs.

;;; Commentary:

;; qav2tuz writes its diagnostics as "FILE(LINE) : warning: MESSAGE" and
;; "FILE(LINE) : error: MESSAGE", on standard output among the lines of
;; the script when no output file is named.  Once this file is loaded,
;; compilation buffers (M-x compile) read them: each one becomes an entry
;; with its file, line and kind, which `next-error' visits.  A line that
;; begins with a semicolon or a space is a line of the script (a copied
;; comment, padding), never a diagnostic.
;;
;; With this file in a folder of `load-path', the init file says:
;;
;;   (require 'qav2tuz)

;;; Code:

(defvar compilation-error-regexp-alist)
(defvar compilation-error-regexp-alist-alist)

(with-eval-after-load 'compile
  (add-to-list 'compilation-error-regexp-alist 'qav2tuz)
  (add-to-list 'compilation-error-regexp-alist-alist
               '(qav2tuz "^\\([^; \n][^\n]*\\)(\\([0-9]+\\)) : \\(?:error\\|warnin\\(g\\)\\): "
                         1 2 nil (3))))

(provide 'qav2tuz)

;;; qav2tuz.el ends here
