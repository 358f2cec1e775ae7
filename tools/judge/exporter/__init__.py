"""The package exporter's modules, which tools/judge/package (the command) imports by path."""
