"""The parts of `tamsel.cli` that only some runs need: help screens and
error reports (`text`) and completion scripts (`complete`), loaded when a
run first asks for them."""
