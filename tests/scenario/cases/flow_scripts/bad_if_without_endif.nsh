@echo -off
echo if_without_endif
if a == a then
  echo not reached
echo not reached
