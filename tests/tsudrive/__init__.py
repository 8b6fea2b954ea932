"""Drives the uninstaller under Wine: sealed prefixes, a staged launcher
installation, a private X display, and the program's windows.

Shared by the end-to-end tests (tests/e2e) and the run command (scripts/run.sh),
so that both stage and watch the same thing.
"""
