@echo -off
echo too_many_words
if a == b c then
endif
echo not reached
