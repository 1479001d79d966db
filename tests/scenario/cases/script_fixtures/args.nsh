words %0 %1 %2 %3
words %5
