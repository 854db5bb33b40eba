"""Pure-Python rendering of tamsel.parsers: the speed baseline of the
benchmarks and the oracle of the differential tests."""
