"""Helpers shared by the test modules: hostile objects, output sinks and the
record checks. Importable as ``tests.support`` (the suite puts the project
root on the path)."""
