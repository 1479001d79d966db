@echo -off
# Prints columns 1 to %3 of record %4 of table %2 in the file %1, a value a line.
for %c run (1 %3)
  parse %1 %2 %c -i %4
endfor
